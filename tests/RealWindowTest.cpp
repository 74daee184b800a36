// Runs only on a real X server (ctest starts it under Xvfb); skipped headless.

#include "Harness.h"

#include "game/Unit2.h"
#include "platform/FormView.h"
#include "screens/Unit4.h"
#include "screens/Unit7.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace platform;

namespace {

QWindow* windowOf(TForm& form) {
    return form.view().window()->windowHandle();
}

bool exposed(TForm& form) {
    QWidget* window = form.view().window();
    return window->isVisible() && QTest::qWaitForWindowExposed(window, 5000);
}

// What the X server shows at a point of the screen's client area.
QColor onScreen(TForm& form, int x, int y) {
    QWidget* window = form.view().window();
    const QPoint global = window->mapToGlobal(QPoint(x, y));
    return window->screen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixelColor(0, 0);
}

class RealWindow : public ProgramTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        ProgramTest::SetUp();
    }
};

TEST_F(RealWindow, onlyTheIntroIsOnScreenAtStartUp) {
    EXPECT_TRUE(exposed(*Form4));
    int shown = 0;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        shown += w->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(windowOf(*Form4)->title(), QString("Z-VORTAN 99"));
}

TEST_F(RealWindow, aRaceIsPlayedToTheVictoryScreenWithRealClicksAndKeys) {
    TForm2& race = *Form2;
    race.Shape3.Picture.LoadFromFile("graphics/car1a.bmp");
    race.Shape3.Top = 280;
    race.Show();
    ASSERT_TRUE(exposed(race));
    program.app->setRandomSource([](int n) { return n - 1; });

    QTest::mouseClick(windowOf(race), Qt::LeftButton, {}, QPoint(290, 18));
    ASSERT_EQ(race.Label3.Caption, "GO!!!");
    QTest::keyClick(windowOf(race), Qt::Key_Left);
    EXPECT_EQ(race.Shape3.Left, 142);
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(windowOf(race), Qt::Key_Up);
    EXPECT_EQ(Unit2::SpeedBonus, 20);

    QCoreApplication::processEvents();
    EXPECT_EQ(onScreen(race, 93, 100), QColor(Qt::black)) << "the left road line";
    // The form shows through the car picture's white corner, not its body.
    const QColor face = race.view().window()->palette().color(QPalette::Button);
    EXPECT_EQ(onScreen(race, 142, 280), face);
    EXPECT_NE(onScreen(race, 142 + 16, 280 + 32), face);

    for (int i = 0; i < 2000 && race.Visible; ++i)
        advance(40);
    EXPECT_EQ(race.Label2.Caption, "0");
    ASSERT_TRUE(exposed(*Form7));
    EXPECT_FALSE(race.view().window()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(onScreen(*Form7, 5, 5), QColor(0, 255, 0)) << "the victory screen's lime";
}

} // namespace
