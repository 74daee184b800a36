// Runs on a desktop scaled by two (ctest sets QT_SCALE_FACTOR); skipped otherwise.

#include "Harness.h"

#include "platform/Bitmap.h"
#include "platform/FontFaces.h"
#include "platform/FormView.h"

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
        if (qApp->devicePixelRatio() != kScale)
            GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
        ProgramTest::SetUp();
    }
};

TEST_F(HighDpi, spritesArePixelDoubledWithoutBlurInTheSameGameCoordinates) {
    TForm2& race = *Form2;
    race.Show();
    click(Form5->Image1);
    ASSERT_EQ(race.Shape3.Left, 152);
    ASSERT_EQ(race.Shape3.Top, 280);
    race.Shape3.Visible = true;

    const QImage frame = race.view().window()->grab().toImage();
    ASSERT_EQ(frame.width(), race.ClientWidth() * kScale);
    const QImage& sprite = race.Shape3.Picture.bitmap()->keyed();
    const QColor face = race.view().window()->palette().color(QPalette::Button);
    int differing = 0;
    for (int y = 0; y < sprite.height(); ++y) {
        for (int x = 0; x < sprite.width(); ++x) {
            const QColor source = sprite.pixelColor(x, y);
            const QColor expected = source.alpha() == 0 ? face : source;
            for (int dy = 0; dy < kScale; ++dy) {
                for (int dx = 0; dx < kScale; ++dx) {
                    const QColor shown =
                        frame.pixelColor((152 + x) * kScale + dx, (280 + y) * kScale + dy);
                    differing += shown.rgb() == expected.rgb() ? 0 : 1;
                }
            }
        }
    }
    EXPECT_EQ(differing, 0) << "every sprite pixel becomes a sharp 2 x 2 block";
}

TEST_F(HighDpi, clicksKeepTheLayoutsCoordinatesAndTextIsDrawnFromOutlines) {
    TForm2& race = *Form2;
    race.Show();
    QTest::mouseClick(race.view().window(), Qt::LeftButton, {},
                      QPoint(race.SpeedButton2.Left + 5, race.SpeedButton2.Top + 5));
    EXPECT_EQ(race.Label3.Caption, "GO!!!");
    // The bitmap face would draw at its one pixel size: an outline face stands in.
    EXPECT_TRUE(QFontInfo(toQFont(Font{})).family() != "MS Sans Serif");
}

} // namespace
