// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/Fonts.h"

#include "platform/base/Types.h"
#include "platform/media/FontFaces.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <future>
#include <thread>
#include <utility>

namespace platform {

const std::vector<FontStandIn>& fontStandIns() {
    static const std::vector<FontStandIn> table = {
        {"Viner Hand ITC", {"Humor Sans"}},
        {"Lucida Calligraphy", {"Z003"}},
        // The intro's word in Cyrillic (Ukrainian): a roman of the same weight,
        // whole words only, as Irianis has no Cyrillic letter at all.
        {"Papyrus", {"Irianis ADF Std", "P052"}},
        {"Comic Sans MS", {"Comic Neue", "Andika"}},
        {"Arial", {"Liberation Sans"}},
        {"Courier New", {"FreeMono"}},
        // Wine's bitmap face carries the very name; Tahoma if it is missing.
        {"MS Sans Serif", {"MS Sans Serif", "Tahoma"}},
    };
    return table;
}

namespace {

QStringList registerFonts(const QString& folder, qreal pixelRatio) {
    QStringList registered;
    const QDir dir(folder);
    const QStringList files = dir.entryList({"*.ttf", "*.otf"}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
        if (id < 0) {
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A bitmap face is crisp only at its own pixel sizes: on a scaled
        // desktop its stand-in's outlines draw the text instead.
        if (pixelRatio != 1.0 &&
            std::any_of(families.begin(), families.end(), [](const QString& family) {
                return !QFontDatabase::isSmoothlyScalable(family);
            })) {
            QFontDatabase::removeApplicationFont(id);
            continue;
        }
        for (const QString& family : families) {
            if (!registered.contains(family)) {
                registered << family;
            }
        }
    }
    return registered;
}

void pointFacesAtStandIns() {
    // Qt turns to the substitutes where the face is missing, and for glyphs it lacks.
    for (const FontStandIn& standIn : fontStandIns()) {
        QStringList others = standIn.families;
        others.removeAll(standIn.face);
        QFont::insertSubstitutions(standIn.face, others);
    }
    // Labels take the screen's font; push buttons and text boxes have none of
    // their own, and the classic ones followed the screen too.
    QApplication::setFont(toQFont(Font{}));
}

// Reading the system's font configuration and the font files takes longer
// than making the screens; both overlap the toolkit's own start.
struct Background {
    std::promise<std::pair<QString, qreal>> folder;
    std::thread thread;
};

// Held by a plain pointer, which exit() leaves alone: a running thread
// destroyed there would end the program in std::terminate.
Background*& background() {
    static Background* state = nullptr;
    return state;
}

// Hands the thread its folder, an empty one if it has none yet, and waits
// for it to be done with Qt. Qt's fonts are in the toolkit's statics,
// which exit() is about to destroy.
void finishFonts() {
    Background* state = background();
    if (state == nullptr || !state->thread.joinable()) {
        return;
    }
    try {
        state->folder.set_value({QString(), 1.0});
    } catch (const std::future_error&) {
    }
    state->thread.join();
}

} // namespace

QStringList installFonts(const QString& folder) {
    const QStringList registered = registerFonts(folder, qApp->devicePixelRatio());
    pointFacesAtStandIns();
    return registered;
}

void installFontsSoon() {
    auto* state = new Background;
    background() = state;
    state->thread = std::thread([folder = state->folder.get_future()]() mutable {
        // A failure here leaves the system's faces, as a missing folder does.
        try {
            FcInit();
            const auto [path, pixelRatio] = folder.get();
            // No folder: a start-up cut short, where Qt may be half made
            // or on its way out.
            if (path.isEmpty()) {
                return;
            }
            registerFonts(path, pixelRatio);
            // Each registration clears Qt's list of families; the first face
            // looked up would build it again on the program's thread.
            QFontDatabase::families();
        } catch (...) {
        }
    });
    // An exit() before the toolkit is up (no display, say) finds the thread
    // waiting for its folder.
    std::atexit(finishFonts);
}

void installFontsSoon(const QString& folder) {
    if (!background()) {
        return;
    }
    background()->folder.set_value({folder, qApp->devicePixelRatio()});
    // From here the thread works in Qt's statics, made by now: an exit()
    // (Xlib's, when the X server goes away) waits for it before they go.
    std::atexit(finishFonts);
}

void awaitFonts() {
    if (!background()) {
        return;
    }
    // A start-up that failed before the folder was named still ends here.
    finishFonts();
    delete std::exchange(background(), nullptr);
    pointFacesAtStandIns();
}

} // namespace platform
