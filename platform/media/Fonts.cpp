// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/Fonts.h"

#include "platform/base/Translation.h"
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
#include <optional>
#include <thread>
#include <utility>

namespace platform {

namespace {

const std::vector<FontStandIn>& ownStandIns() {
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

// A family a language may draw in, and the files that bring it.
struct ScriptFamily {
    QString family;
    QStringList files;
};

struct LanguageFaces {
    QStringList languages;
    // The layouts' faces whose texts are translated; the others show names
    // and digits only.
    QStringList faces;
    std::vector<ScriptFamily> families;
    LanguageFace drawn;
};

const QStringList kWordFaces = {"MS Sans Serif", "Arial", "Courier New", "Papyrus"};
const ScriptFamily kZenHeiSharp = {"WenQuanYi Zen Hei Sharp", {"wqy-zenhei.ttc"}};

const std::vector<LanguageFaces>& languageFaces() {
    static const std::vector<LanguageFaces> table = [] {
        std::vector<LanguageFaces> out = {
            // The dot-matrix cut of Zen Hei holds bitmaps from 12 to 16 pixels,
            // as crisp as the bitmap face the other languages get; simplified
            // and traditional characters and Hangul alike. Its lines are also
            // tighter than a Korean outline face's, which the chooser's key
            // card needs.
            {{"zh_CN", "zh_TW", "ko"}, kWordFaces, {kZenHeiSharp}, {{}, 12, {12, 13, 14, 15, 16}}},
            // Japanese forms of the kanji; Zen Hei where the package is missing.
            {{"ja"},
             kWordFaces,
             {{"VL PGothic", {"VL-PGothic-Regular.ttf"}}, kZenHeiSharp},
             {{}, 12, {}}},
            // Tahoma has no Greek: where the bitmap face is dropped (a scaled
            // desktop) the Greek comes from Liberation Sans.
            {{"el"}, {"MS Sans Serif"}, {{"MS Sans Serif", {}}, {"Liberation Sans", {}}}, {}},
            // The bitmap face lacks the comma-below Ș, Ț and ț, and Irianis the
            // breves: whole words in faces that have them.
            {{"ro"}, {"MS Sans Serif"}, {{"Liberation Sans", {}}}, {}},
            {{"ro"}, {"Papyrus"}, {{"P052", {}}}, {}},
        };
        for (LanguageFaces& row : out) {
            for (const ScriptFamily& family : row.families) {
                row.drawn.families << family.family;
            }
        }
        return out;
    }();
    return table;
}

const LanguageFaces* facesFor(const QString& language, const QString& face) {
    for (const LanguageFaces& row : languageFaces()) {
        if (row.languages.contains(language) && row.faces.contains(face)) {
            return &row;
        }
    }
    return nullptr;
}

// The files no other language loads: every script file but the first
// family of the language's own that the folder has (a link to a package not
// installed is no file).
QStringList unwantedFiles(const QDir& dir, const QString& language) {
    QStringList all;
    QStringList wanted;
    for (const LanguageFaces& row : languageFaces()) {
        bool found = false;
        for (const ScriptFamily& family : row.families) {
            all << family.files;
            if (!found && row.languages.contains(language) &&
                std::all_of(family.files.begin(), family.files.end(),
                            [&dir](const QString& f) { return dir.exists(f); })) {
                wanted << family.files;
                found = true;
            }
        }
    }
    for (const QString& file : wanted) {
        all.removeAll(file);
    }
    return all;
}

// Every language's faces when `language` is null.
QStringList registerFonts(const QString& folder, qreal pixelRatio,
                          const std::optional<QString>& language) {
    QStringList registered;
    const QDir dir(folder);
    QStringList files = dir.entryList({"*.ttf", "*.otf", "*.ttc"}, QDir::Files, QDir::Name);
    if (language) {
        for (const QString& file : unwantedFiles(dir, *language)) {
            files.removeAll(file);
        }
    }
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

} // namespace

std::vector<FontStandIn> fontStandIns() {
    std::vector<FontStandIn> out = ownStandIns();
    const QString language = QString::fromStdString(chosenLanguage());
    for (FontStandIn& standIn : out) {
        if (const LanguageFaces* row = facesFor(language, standIn.face)) {
            standIn.families = row->drawn.families;
        }
    }
    return out;
}

const LanguageFace* languageFace(const QString& face) {
    const LanguageFaces* row = facesFor(QString::fromStdString(chosenLanguage()), face);
    return row ? &row->drawn : nullptr;
}

QStringList languageFamilies() {
    QStringList out;
    for (const LanguageFaces& row : languageFaces()) {
        for (const QString& family : row.drawn.families) {
            if (!out.contains(family)) {
                out << family;
            }
        }
    }
    return out;
}

namespace {

void pointFacesAtStandIns() {
    // Qt turns to the substitutes where the face is missing, and for glyphs it lacks.
    for (const FontStandIn& standIn : ownStandIns()) {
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
struct Folder {
    QString path;
    qreal pixelRatio = 1.0;
    QString language;
};

struct Background {
    std::promise<Folder> folder;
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
        state->folder.set_value({});
    } catch (const std::future_error&) {
    }
    state->thread.join();
}

} // namespace

QStringList installFonts(const QString& folder) {
    const QStringList registered = registerFonts(folder, qApp->devicePixelRatio(), std::nullopt);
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
            const Folder named = folder.get();
            // No folder: a start-up cut short, where Qt may be half made
            // or on its way out.
            if (named.path.isEmpty()) {
                return;
            }
            registerFonts(named.path, named.pixelRatio, named.language);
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
    background()->folder.set_value(
        {folder, qApp->devicePixelRatio(), QString::fromStdString(chosenLanguage())});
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
