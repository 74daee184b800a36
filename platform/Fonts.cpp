#include "platform/Fonts.h"

#include "platform/FontFaces.h"
#include "platform/Types.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <exception>
#include <future>
#include <optional>
#include <thread>

namespace platform {

const std::vector<FontStandIn>& fontStandIns() {
    static const std::vector<FontStandIn> table = {
        {"Viner Hand ITC", {"Humor Sans"}},
        {"Lucida Calligraphy", {"Z003"}},
        {"Papyrus", {"Irianis ADF Std"}},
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
        if (id < 0)
            continue;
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
            if (!registered.contains(family))
                registered << family;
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

std::optional<Background>& background() {
    static std::optional<Background> state;
    return state;
}

} // namespace

QStringList installFonts(const QString& folder) {
    const QStringList registered = registerFonts(folder, qApp->devicePixelRatio());
    pointFacesAtStandIns();
    return registered;
}

void installFontsSoon() {
    auto& state = background().emplace();
    state.thread = std::thread([folder = state.folder.get_future()]() mutable {
        // A failure here leaves the system's faces, as a missing folder does.
        try {
            FcInit();
            const auto [path, pixelRatio] = folder.get();
            if (!path.isEmpty())
                registerFonts(path, pixelRatio);
            // Each registration clears Qt's list of families; the first face
            // looked up would build it again on the program's thread.
            QFontDatabase::families();
        } catch (...) {
        }
    });
}

void installFontsSoon(const QString& folder) {
    if (background())
        background()->folder.set_value({folder, qApp->devicePixelRatio()});
}

void awaitFonts() {
    auto& state = background();
    if (!state)
        return;
    if (state->thread.joinable()) {
        // A start-up that failed before the folder was named still ends here.
        try {
            state->folder.set_value({QString(), 1.0});
        } catch (const std::future_error&) {
        }
        state->thread.join();
    }
    state.reset();
    pointFacesAtStandIns();
}

} // namespace platform
