// SPDX-License-Identifier: GPL-3.0-or-later
// Runs on a desktop scaled by two (ctest sets QT_SCALE_FACTOR); skipped otherwise.

#include "Harness.h"

#include "platform/media/Bitmap.h"
#include "platform/media/FontFaces.h"
#include "platform/view/FormView.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include "game/Unit2.h"
#include "game/Unit5.h"

using namespace platform;

namespace {

constexpr int kScale = 2;

class HighDpi : public ProgramTest {
protected:
    void SetUp() override {
        if (qApp->devicePixelRatio() != kScale) {
            GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
        }
        ProgramTest::SetUp();
    }
};

// How many device pixels of the race's car differ from a sharp `block` x
// `block` square of its picture's pixel.
int blurredCarPixels(int block) {
    TForm2& race = *Form2;
    const QImage frame = viewOf(race).window()->grab().toImage();
    EXPECT_EQ(frame.width(), race.ClientWidth() * block);
    const QImage& sprite = race.Shape3.Picture.bitmap()->keyed();
    const QColor face = viewOf(race).window()->palette().color(QPalette::Button);
    int differing = 0;
    for (int y = 0; y < sprite.height(); ++y) {
        for (int x = 0; x < sprite.width(); ++x) {
            const QColor source = sprite.pixelColor(x, y);
            const QColor expected = source.alpha() == 0 ? face : source;
            for (int dy = 0; dy < block; ++dy) {
                for (int dx = 0; dx < block; ++dx) {
                    const QColor shown =
                        frame.pixelColor((152 + x) * block + dx, (280 + y) * block + dy);
                    differing += shown.rgb() == expected.rgb() ? 0 : 1;
                }
            }
        }
    }
    return differing;
}

TEST_F(HighDpi, spritesArePixelDoubledWithoutBlurInTheSameGameCoordinates) {
    TForm2& race = *Form2;
    race.Show();
    click(Form5->Image1);
    ASSERT_EQ(race.Shape3.Left, 152);
    ASSERT_EQ(race.Shape3.Top, 280);
    race.Shape3.Visible = true;
    EXPECT_EQ(blurredCarPixels(kScale), 0) << "every sprite pixel becomes a sharp 2 x 2 block";
    // The game's own zoom on top of the desktop's.
    program.app->view().setZoom(2);
    EXPECT_EQ(blurredCarPixels(2 * kScale), 0) << "and at zoom 2 a sharp 4 x 4 block";
    program.app->view().setZoom(1);
}

TEST_F(HighDpi, clicksKeepTheLayoutsCoordinatesAndTextIsDrawnFromOutlines) {
    TForm2& race = *Form2;
    race.Show();
    QTest::mouseClick(viewOf(race).window(), Qt::LeftButton, {},
                      QPoint(race.SpeedButton2.Left + 5, race.SpeedButton2.Top + 5));
    EXPECT_EQ(race.Label3.Caption, "GO!!!");
    // The bitmap face would draw at its one pixel size: an outline face stands in.
    EXPECT_TRUE(QFontInfo(toQFont(Font{})).family() != "MS Sans Serif");
}

} // namespace
