#include "platform/Fonts.h"

#include "platform/FormView.h"
#include "platform/Types.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>

#include <algorithm>

namespace platform {

const std::vector<FontStandIn>& fontStandIns() {
    static const std::vector<FontStandIn> table = {
        {"Viner Hand ITC", {"DkgHandwriting"}},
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

QStringList installFonts(const QString& folder) {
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
        if (qApp->devicePixelRatio() != 1.0 &&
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
    // Qt turns to the substitutes where the face is missing, and for glyphs it lacks.
    for (const FontStandIn& standIn : fontStandIns()) {
        QStringList others = standIn.families;
        others.removeAll(standIn.face);
        QFont::insertSubstitutions(standIn.face, others);
    }
    // Labels take the screen's font; push buttons and text boxes have none of
    // their own, and the classic ones followed the screen too.
    QApplication::setFont(FormView::toQFont(Font{}));
    return registered;
}

} // namespace platform
