// SPDX-License-Identifier: GPL-3.0-or-later
// Runs only on a real X server (ctest starts it under Xvfb); skipped headless.

#include "Harness.h"
#include "VirtualPad.h"

#include "game/Unit2.h"
#include "game/Unit3.h"
#include "game/Unit5.h"
#include "game/Unit6.h"
#include "platform/input/Gamepads.h"
#include "platform/view/FormView.h"
#include "screens/Unit1.h"
#include "screens/Unit4.h"
#include "screens/Unit7.h"
#include "screens/Unit9.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace platform;

namespace {

// Tests send clicks to this native window, not to a child widget, so Qt picks the receiver as it
// does for a player. Qt has no handle to give before the native window exists, so a screen must be
// shown before its handle is used.
QWindow* windowOf(TForm& form) {
    return viewOf(form).window()->windowHandle();
}

// The visibility check comes first, so a hidden screen fails at once instead of using up the 5
// second wait. A false result means hidden or not exposed in time.
bool exposed(TForm& form) {
    QWidget* window = viewOf(form).window();
    return window->isVisible() && QTest::qWaitForWindowExposed(window, 5000);
}

// What the X server shows at a point of the screen's client area.
QColor onScreen(TForm& form, int x, int y) {
    QWidget* window = viewOf(form).window();
    const QPoint global = window->mapToGlobal(QPoint(x, y));
    // Window 0 is the whole desktop, hence the global coordinates. Reading from there gives the
    // pixel really displayed, including whatever covers the screen, where rendering the widget
    // would not.
    return window->screen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixelColor(0, 0);
}

class RealWindow : public ProgramTest {
protected:
    void SetUp() override {
        // The platform check must precede ProgramTest::SetUp, so that no program is started on
        // another platform. GTEST_SKIP returns from SetUp, and the test body is then not run.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
        ProgramTest::SetUp();
    }
};

TEST_F(RealWindow, onlyTheIntroIsOnScreenAtStartUp) {
    EXPECT_TRUE(exposed(*Form4));
    int shown = 0;
    // Counting all of the application's top-level windows also catches a stray one that belongs to
    // no screen checked by name.
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        shown += w->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(windowOf(*Form4)->title(), QString("Z-VORTAN 99"));
}

TEST_F(RealWindow, aRaceIsPlayedToTheVictoryScreenWithRealClicksAndKeys) {
    TForm2& race = *Form2;
    // No chooser is used in this test, so the car's picture and height are set by hand. The Top of
    // 280 is also the base of the pixel checks below.
    race.Shape3.Picture.LoadFromFile("graphics/car1a.bmp");
    race.Shape3.Top = 280;
    race.Show();
    ASSERT_TRUE(exposed(race));
    // Each draw gives n - 1, so the traffic is the same on every run.
    program.app->random().setSource([](int n) { return n - 1; });

    QTest::mouseClick(windowOf(race), Qt::LeftButton, {}, QPoint(290, 18));
    // This proves that the click on New Game landed. Everything below needs a running race, so a
    // miss stops the test here.
    ASSERT_EQ(race.Label3.Caption, "GO!!!");
    QTest::keyClick(windowOf(race), Qt::Key_Left);
    EXPECT_EQ(race.Shape3.Left, 142);
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(windowOf(race), Qt::Key_Up);
    }
    EXPECT_EQ(Unit2::SpeedBonus, 20);

    // Pending paint events have to run before pixels are read, or the grab could show the screen
    // as it was before the keys.
    QCoreApplication::processEvents();
    EXPECT_EQ(onScreen(race, 93, 100), QColor(Qt::black)) << "the left road line";
    // The form shows through the car picture's white corner, not its body.
    const QColor face = viewOf(race).window()->palette().color(QPalette::Button);
    EXPECT_EQ(onScreen(race, 142, 280), face);
    // The car's corner is at (142, 280) after the one step left, so this point is (158, 312),
    // inside its body.
    EXPECT_NE(onScreen(race, 142 + 16, 280 + 32), face);

    // The race hides itself when it is over, which ends the loop. The bound of 2000 steps of 40
    // ms, 80 seconds of game time, makes a race that never ends fail the checks below instead of
    // hanging.
    for (int i = 0; i < 2000 && race.Visible; ++i) {
        advance(40);
    }
    EXPECT_EQ(race.Label2.Caption, "0");
    ASSERT_TRUE(exposed(*Form7));
    EXPECT_FALSE(viewOf(race).window()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(onScreen(*Form7, 5, 5), QColor(0, 255, 0)) << "the victory screen's lime";
}

TEST_F(RealWindow, thePlayerGoesFromTheIntroThroughTheMenuIntoBothModesWithEachVehicleAndOut) {
    ASSERT_TRUE(exposed(*Form4));
    QTest::mouseClick(windowOf(*Form4), Qt::LeftButton, {}, QPoint(20, 300));
    ASSERT_TRUE(exposed(*Fmain));
    EXPECT_FALSE(viewOf(*Form4).window()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_NE(onScreen(*Fmain, 120 + 128, 8 + 128), QColor(Qt::black)) << "the title picture";

    // One round from the menu into a mode and back. The button is a pointer to member, applied to
    // Fmain at the click, while the other elements are plain pointers into screens that already
    // exist.
    struct Trip {
        const char* what;
        Button TFmain::*modeButton;
        TForm* mode;
        TForm* chooser;
        Image* vehicle;
        SpeedButton* mainMenu;
        Qt::Key steer;
        int stepsToCrash;
        const char* message;
    };
    // The modes alternate, so each one is entered a second time after being left through its main
    // menu button. That shows nothing from the first visit blocks the next. The messages differ by
    // vehicle: four у for the motorcycle, three for the truck and the car.
    const Trip trips[] = {
        {"arcade, motorcycle", &TFmain::Button1, Form3, Form6, &Form6->Shap2, &Form3->SpeedButton3,
         Qt::Key_Left, 7, "Буууум!"},
        {"race, monster truck", &TFmain::Button2, Form2, Form5, &Form5->Image2,
         &Form2->SpeedButton1, Qt::Key_Right, 5, "Бууум!"},
        {"arcade, car", &TFmain::Button1, Form3, Form6, &Form6->Image1, &Form3->SpeedButton3,
         Qt::Key_Right, 7, "Бууум!"},
        {"race, motorcycle", &TFmain::Button2, Form2, Form5, &Form5->Shap2, &Form2->SpeedButton1,
         Qt::Key_Left, 7, "Буууум!"},
    };
    // Traffic far right with the narrowest car: no collision gets in the way.
    program.app->random().setSource([](int n) { return n == 6 ? 0 : n - 1; });
    for (const Trip& t : trips) {
        SCOPED_TRACE(t.what);
        // A push button has a widget of its own, so it is clicked directly. Vehicles and speed
        // buttons are clicked by position in their screen's window.
        QTest::mouseClick(viewOf(*Fmain).widgetFor(Fmain->*t.modeButton), Qt::LeftButton);
        ASSERT_TRUE(exposed(*t.mode));
        // The mode's screen and its chooser are both up at this point, and the chooser must be
        // answered before New Game is clicked.
        ASSERT_TRUE(exposed(*t.chooser));
        EXPECT_FALSE(viewOf(*Fmain).window()->isVisible());

        // The centre of the picture is worked out from its current place and size, so the click
        // follows the layout.
        const QPoint vehicle(t.vehicle->Left + t.vehicle->Width / 2,
                             t.vehicle->Top + t.vehicle->Height / 2);
        QTest::mouseClick(windowOf(*t.chooser), Qt::LeftButton, {}, vehicle);
        EXPECT_FALSE(viewOf(*t.chooser).window()->isVisible());

        QTest::mouseClick(windowOf(*t.mode), Qt::LeftButton, {}, QPoint(290, 18)); // New Game
        for (int i = 0; i < 10; ++i) {
            advance(40);
        }
        // The clock does not move between the last key and the checks below, so the crash has to
        // be shown by the key press itself, not by a later tick.
        for (int i = 0; i < t.stepsToCrash; ++i) {
            QTest::keyClick(windowOf(*t.mode), t.steer);
        }
        // TForm has no such members, so the explosion and the message are taken from whichever of
        // the two modes is being played.
        const Image& explosion = t.mode == Form2 ? Form2->Shape4 : Form3->Shape4;
        const Label& message = t.mode == Form2 ? Form2->Label3 : Form3->Label3;
        EXPECT_EQ(message.Caption, t.message);
        ASSERT_TRUE(explosion.Visible);
        QCoreApplication::processEvents();
        const QColor face = viewOf(*t.mode).window()->palette().color(QPalette::Button);
        EXPECT_NE(onScreen(*t.mode, explosion.Left + 48, explosion.Top + 48), face)
            << "the fireball";

        // The offset puts the click inside the button rather than on its edge.
        QTest::mouseClick(windowOf(*t.mode), Qt::LeftButton, {},
                          QPoint(t.mainMenu->Left + 18, t.mainMenu->Top + 10));
        ASSERT_TRUE(exposed(*Fmain));
        EXPECT_FALSE(viewOf(*t.mode).window()->isVisible());
    }

    QTest::mouseClick(viewOf(*Fmain).widgetFor(Fmain->Button3), Qt::LeftButton);
    EXPECT_TRUE(program.app->screens().Terminated());
}

// The event loop itself ends, though other windows are showing.
TEST_F(RealWindow, theArcadesExitEndsTheEventLoopWithItsChooserShowing) {
    // The lambda runs inside the event loop, and loop returns its exit status. A failed ASSERT
    // leaves only the lambda, so the checks after it are still made once the loop returns.
    const int status = program.loop([] {
        QTest::mouseClick(windowOf(*Form4), Qt::LeftButton, {}, QPoint(20, 300));
        QTest::mouseClick(viewOf(*Fmain).widgetFor(Fmain->Button1), Qt::LeftButton);
        ASSERT_TRUE(exposed(*Form3));
        ASSERT_TRUE(exposed(*Form6));
        const SpeedButton& exit = Form3->SpeedButton1;
        QTest::mouseClick(windowOf(*Form3), Qt::LeftButton, {},
                          QPoint(exit.Left + 10, exit.Top + 10));
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(program.app->screens().Terminated());
}

// With two screens shown, a pad's press goes to the one the window system
// made active, even when another was shown after it.
TEST_F(RealWindow, aPadPressGoesToTheActiveWindow) {
    // Both runners call the job at once on this thread, so pad work is finished when the call that
    // queued it returns and the test needs no waiting.
    Gamepads pads(
        program.app->clock(), program.app->screens().keyboard(), [](Gamepads::Job job) { job(); },
        [](Gamepads::Job job) { job(); });
    pads.start();
    ASSERT_TRUE(pads.ready());
    VirtualPad pad;
    ASSERT_TRUE(pad.plugged());
    // The order matters: the virtual pad exists first, then the change is announced, then one
    // reading period passes, and only then is the pad expected to be open.
    pads.devicesChanged();
    advance(Gamepads::kReadMs);
    ASSERT_EQ(pads.openPads(), 1);

    TForm2& race = *Form2;
    race.Shape3.Picture.LoadFromFile("graphics/car1a.bmp");
    race.Show();
    // Help is shown last, so code that picked the latest screen shown would choose it and fail the
    // checks at the end.
    Form9->Show();
    ASSERT_TRUE(exposed(race));
    ASSERT_TRUE(exposed(*Form9));
    viewOf(race).window()->activateWindow();
    // Activation is granted by the window system some time after the request. Pressing before it
    // arrives could send the key to the wrong screen.
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewOf(race).window(), 5000));

    // B is Escape: the race's Main menu, not help's Назад.
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    advance(Gamepads::kReadMs);
    EXPECT_FALSE(race.Visible);
    EXPECT_TRUE(Form9->Visible);
    EXPECT_TRUE(Fmain->Visible);
}

} // namespace
