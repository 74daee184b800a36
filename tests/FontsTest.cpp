// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/Fonts.h"
#include "platform/base/Types.h"
#include "platform/media/FontFaces.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Every face as the layouts draw it, with the words drawn in it.
struct Use {
    std::string face;
    int height;
    bool bold;
    bool italic;
    std::string text;
};

const std::vector<Use> kLayoutUses = {
    {"Lucida Calligraphy", 48, true, true, "STUDIO"},
    {"Lucida Calligraphy", 96, true, true, "ZEBRANO"},
    {"Papyrus", 48, true, false, "PRESENTS"},
    // Latin on the intro; a Cyrillic caption must not fall out of the face either.
    {"Comic Sans MS", 96, true, false, "Z VORTAN 99 Заезд"},
    {"Viner Hand ITC", 48, true, false, "0123456789"},
    {"Arial", 21, true, false, "GO!!! БАХ!!! Бууум!"},
    {"Arial", 16, true, false, "Смени машину и попробуй еще!"},
    {"Courier New", 64, true, false, "Ты победил!!!"},
    {"MS Sans Serif", 11, false, false, "Времени осталось: Расстояния осталось: New Game"},
};

QFont layoutFont(const Use& use) {
    Font font;
    font.Name = use.face;
    font.Height = use.height;
    font.Bold = use.bold;
    font.Italic = use.italic;
    return toQFont(font);
}

QStringList standInsFor(const std::string& face) {
    for (const FontStandIn& standIn : fontStandIns()) {
        if (standIn.face == QString::fromStdString(face)) {
            return standIn.families;
        }
    }
    return {};
}

// Qt adds the foundry, " [UKWN]", where the system has the family too.
QString familyOf(const QFont& font) {
    static const QRegularExpression foundry(QStringLiteral(" \\[[^]]*\\]$"));
    return QFontInfo(font).family().remove(foundry);
}

bool sameFamily(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Every glyph of `text` drawn in one of `families`, none of them the empty box.
void expectDrawnIn(const QFont& font, const QString& text, const QStringList& families) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QString family = run.rawFont().familyName();
        EXPECT_TRUE(std::any_of(families.begin(), families.end(),
                                [&](const QString& f) { return sameFamily(f, family); }))
            << "drawn in " << family.toStdString();
        for (quint32 glyph : run.glyphIndexes()) {
            EXPECT_NE(glyph, 0u) << "missing glyph in " << family.toStdString();
        }
    }
}

QString fontsDir() {
    return QStringLiteral(ZVORTAN_FONTS_DIR);
}

} // namespace

TEST(Fonts, theBuildShipsEveryStandInFamily) {
    QStringList shipped;
    const QDir dir(fontsDir());
    for (const QString& file : dir.entryList({"*.ttf", "*.otf", "*.ttc"}, QDir::Files)) {
        // Every face of a collection.
        shipped << QFontDatabase::applicationFontFamilies(
            QFontDatabase::addApplicationFont(dir.filePath(file)));
    }
    for (const FontStandIn& standIn : fontStandIns()) {
        for (const QString& family : standIn.families) {
            EXPECT_TRUE(shipped.contains(family, Qt::CaseInsensitive))
                << family.toStdString() << " for " << standIn.face.toStdString();
        }
    }
    for (const QString& family : languageFamilies()) {
        EXPECT_TRUE(shipped.contains(family, Qt::CaseInsensitive)) << family.toStdString();
    }
}

// Not the system's alias (fontconfig makes Courier New Liberation Mono), not a
// fallback of Qt's: the face the layout names is drawn with the shipped font,
// every glyph of its text from the stand-ins and none of them the empty box.
TEST(Fonts, layoutFacesDrawTheirTextsInTheShippedStandIns) {
    for (const Use& use : kLayoutUses) {
        SCOPED_TRACE(use.face + " " + std::to_string(use.height) + ": " + use.text);
        const QStringList standIns = standInsFor(use.face);
        ASSERT_FALSE(standIns.isEmpty());
        const QFont font = layoutFont(use);
        EXPECT_TRUE(sameFamily(familyOf(font), standIns.first())) << familyOf(font).toStdString();
        expectDrawnIn(font, QString::fromStdString(use.text), standIns);
    }
}

// Buttons and text boxes follow the screens' default font, MS Sans Serif at an
// 11-pixel character height: the bitmap face's 13-pixel strike, not a scaled one.
TEST(Fonts, widgetsTakeTheScreensDefaultFontAtItsSmallStrike) {
    QPushButton button;
    EXPECT_EQ(familyOf(button.font()).toStdString(), "MS Sans Serif");
    EXPECT_EQ(QFontInfo(button.font()).pixelSize(), 13);
}

TEST(Fonts, aMissingFolderOrFilesThatAreNoFontsAreSkipped) {
    EXPECT_TRUE(installFonts(fontsDir() + "/no-such-folder").isEmpty());

    // Lives as long as the process: Qt reads registered files when it draws.
    static QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    QFile real(QDir(fontsDir()).filePath("ms_sans_serif.ttf"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray font = real.readAll();
    write("ms_sans_serif.ttf", font);
    write("empty.otf", {});
    write("noise.ttf", QByteArray(4096, '\x5a'));
    write("README", "not a font");

    EXPECT_EQ(installFonts(folder.path()), QStringList{"MS Sans Serif"});
    expectDrawnIn(QApplication::font(), "Назад New Game", {"MS Sans Serif"});
}

// At start-up the fonts register on a thread of their own, and whatever
// measures or draws text waits for them. A start-up that fails before the
// folder is named (a broken sound, say) must still get past the wait.
TEST(Fonts, fontsInstalledInTheBackgroundAreThereOnceWaitedFor) {
    installFontsSoon();
    awaitFonts();
    awaitFonts();

    static QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::copy(QDir(fontsDir()).filePath("ms_sans_serif.ttf"),
                            QDir(folder.path()).filePath("ms_sans_serif.ttf")));
    int next = 0;
    while (!QFontDatabase::applicationFontFamilies(next).isEmpty()) {
        ++next;
    }
    installFontsSoon();
    installFontsSoon(folder.path());
    awaitFonts();
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(next), QStringList{"MS Sans Serif"});
    expectDrawnIn(QApplication::font(), "Назад New Game", {"MS Sans Serif"});
}
