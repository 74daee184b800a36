// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include "platform/view/FormView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "game/Unit2.h"
#include "screens/Unit1.h"
#include "screens/Unit4.h"
#include "screens/Unit7.h"

#include <string>

using namespace platform;

namespace {

constexpr int kTick = 40;
constexpr int kClockTick = 1500;

} // namespace

class Race : public ProgramTest {
protected:
    TForm2& race = *Form2;

    void newGame() { click(race.SpeedButton2); }
    void keys(int vk, int times) {
        for (int i = 0; i < times; ++i) {
            key(race, vk);
        }
    }
    // However long the tune is, the music is on when the time runs out.
    void lastClockTickWithTheMusicOn() {
        race.MediaPlayer1.Rewind();
        race.MediaPlayer1.Play();
        advance(kClockTick);
    }
    // Oncoming cars always at the right of the road, the widest picture:
    // the player at the start position is never hit.
    void trafficOnTheRight() {
        program.app->random().setSource([](int n) { return n - 1; });
    }
};

TEST_F(Race, newGameStartsTheRaceWithCountersAndACarAboveTheRoad) {
    race.Show();
    newGame();

    EXPECT_EQ(race.Label3.Caption, "GO!!!");
    EXPECT_EQ(race.Label2.Caption, "50");
    EXPECT_EQ(race.Label5.Caption, "50");
    EXPECT_EQ(Unit2::DistanceLeft, 50);
    EXPECT_EQ(Unit2::TimeLeft, 50);
    EXPECT_EQ(Unit2::SpeedBonus, 0);
    EXPECT_TRUE(race.Timer1.Enabled);
    EXPECT_TRUE(race.Timer3.Enabled);
    EXPECT_FALSE(race.Timer2.Enabled);
    EXPECT_TRUE(race.MediaPlayer1.Playing());

    EXPECT_FALSE(race.Shape5.Picture.Empty());
    EXPECT_EQ(race.Shape5.Width, race.Shape5.Picture.Width());
    EXPECT_EQ(race.Shape5.Top, -race.Shape5.Height);
    EXPECT_GE(race.Shape5.Left, 93);
    EXPECT_LE(race.Shape5.Left + race.Shape5.Width, 241);
    EXPECT_TRUE(race.Shape5.Visible);
    EXPECT_TRUE(race.Shape3.Visible);
    EXPECT_FALSE(race.Shape4.Visible);
    // No vehicle chosen: the empty auto-sized sprite shrinks at its first move.
    EXPECT_EQ(race.Shape3.Left, 152);
    EXPECT_EQ(race.Shape3.Top, 272);
    EXPECT_EQ(race.Shape3.Width, 0);
    EXPECT_EQ(race.Shape3.Height, 0);
}

TEST_F(Race, theWidestCarIsPlacedAnywhereFrom93To184) {
    int seenMin = 1000, seenMax = -1000;
    program.app->random().setSource([&](int n) { return n == 6 ? 5 : 0; });
    newGame();
    seenMin = race.Shape5.Left;
    program.app->random().setSource([&](int n) { return n - 1; });
    newGame();
    seenMax = race.Shape5.Left;
    EXPECT_EQ(race.Shape5.Width, 57);
    EXPECT_EQ(seenMin, 93);
    EXPECT_EQ(seenMax, 184);
}

TEST_F(Race, theCarFallsByTheSpeedBonusPlusTwoEachTick) {
    trafficOnTheRight();
    newGame();
    const int top = race.Shape5.Top;
    advance(kTick);
    EXPECT_EQ(race.Shape5.Top, top + 2);
    keys(VK_UP, 3);
    EXPECT_EQ(Unit2::SpeedBonus, 6);
    advance(kTick);
    EXPECT_EQ(race.Shape5.Top, top + 2 + 8);
    keys(VK_DOWN, 4);
    EXPECT_EQ(Unit2::SpeedBonus, -2);
    advance(kTick * 5);
    EXPECT_EQ(race.Shape5.Top, top + 10);
}

TEST_F(Race, aCarPastRow344CountsAsPassedAndANewOneComes) {
    trafficOnTheRight();
    newGame();
    race.Shape5.Top = 342;
    advance(kTick); // 342 is not passed; falls to 344
    EXPECT_EQ(race.Shape5.Top, 344);
    EXPECT_EQ(Unit2::DistanceLeft, 50);
    advance(kTick); // 344 is not passed either; falls to 346
    EXPECT_EQ(Unit2::DistanceLeft, 50);
    advance(kTick);
    EXPECT_EQ(Unit2::DistanceLeft, 49);
    EXPECT_EQ(race.Label2.Caption, "49");
    EXPECT_EQ(race.Shape5.Top, -race.Shape5.Height + 2);
    EXPECT_TRUE(race.Timer1.Enabled);
}

TEST_F(Race, aCollisionExplodesAndTheRespawnComesOneSecondLater) {
    trafficOnTheRight();
    newGame();
    keys(VK_UP, 5);
    race.Shape5.Left = 140;
    race.Shape5.Top = 200;
    advance(kTick);

    EXPECT_EQ(race.Label3.Caption, "БАХ!!!");
    EXPECT_TRUE(race.Shape4.Visible);
    EXPECT_EQ(race.Shape4.Left, 152 - 24);
    EXPECT_EQ(race.Shape4.Top, 251);
    EXPECT_FALSE(race.Shape3.Visible);
    EXPECT_FALSE(race.Shape5.Visible);
    EXPECT_FALSE(race.Timer1.Enabled);
    EXPECT_TRUE(race.Timer2.Enabled);
    EXPECT_EQ(Unit2::DistanceLeft, 50);

    advance(999);
    EXPECT_TRUE(race.Shape4.Visible);
    advance(1);
    EXPECT_FALSE(race.Shape4.Visible);
    EXPECT_TRUE(race.Shape3.Visible);
    EXPECT_TRUE(race.Shape5.Visible);
    EXPECT_EQ(race.Shape5.Top, -40);
    EXPECT_EQ(race.Shape3.Left, 152);
    EXPECT_EQ(Unit2::SpeedBonus, 0);
    EXPECT_TRUE(race.Timer1.Enabled);
    EXPECT_FALSE(race.Timer2.Enabled);
}

TEST_F(Race, touchingEdgesCollideButACarJustAboveThePlayerDoesNot) {
    trafficOnTheRight();
    newGame();
    advance(1000); // let the fixed random placement settle; then stage by hand
    race.Timer1.Enabled = false;
    // The empty player sprite is 0 x 0 at (152, 272).
    race.Shape5.Top = 272 - race.Shape5.Height; // bottom edge on the player's top edge
    race.Shape5.Left = 152 - race.Shape5.Width; // right edge on the player's left edge
    race.Timer1.Enabled = true;
    advance(kTick);
    EXPECT_FALSE(race.Shape4.Visible) << "level edges are not yet a hit";
    advance(kTick);
    EXPECT_TRUE(race.Shape4.Visible) << "touching sides are a hit once the car is level";
    EXPECT_EQ(race.Label3.Caption, "БАХ!!!");
}

TEST_F(Race, theSeventhPressTowardsAnEdgeCrashesWithThatEdgesExplosionAndMessage) {
    struct Edge {
        int key;
        int leftAfterSixSteps;
        int explosionLeft;
        const char* message;
    };
    // A 33-pixel car: on the left the explosion follows the car past the
    // line, on the right it always stands at 161.
    const Edge edges[] = {
        {VK_LEFT, 92, 92, "Буууум!"},
        {VK_RIGHT, 212, 161, "Бууум!"},
    };
    race.Shape3.Picture.LoadFromFile("graphics/car1a.bmp");
    trafficOnTheRight();
    for (const Edge& edge : edges) {
        SCOPED_TRACE(edge.message);
        newGame();
        keys(edge.key, 6);
        EXPECT_EQ(race.Shape3.Left, edge.leftAfterSixSteps);
        EXPECT_FALSE(race.Shape4.Visible);
        key(race, edge.key);
        EXPECT_TRUE(race.Shape4.Visible);
        EXPECT_EQ(race.Shape4.Left, edge.explosionLeft);
        EXPECT_EQ(race.Label3.Caption, edge.message);
        EXPECT_FALSE(race.Shape3.Visible);
        EXPECT_TRUE(race.Timer2.Enabled);
        // While it burns, steering does nothing; a second later the car is back.
        keys(VK_LEFT, 3);
        keys(VK_RIGHT, 3);
        EXPECT_EQ(race.Shape3.Left, edge.leftAfterSixSteps);
        advance(1000);
        EXPECT_EQ(race.Shape3.Left, 152);
        EXPECT_TRUE(race.Shape3.Visible);
    }
}

TEST_F(Race, theClockCountsFiftyUnitsThenTimeIsUpWithTheTuneOnlyTheFirstTime) {
    trafficOnTheRight();
    newGame();
    keys(VK_DOWN, 1); // the car stands still: nothing passes, nothing hits
    advance(50 * kClockTick);
    EXPECT_EQ(race.Label5.Caption, "0");
    EXPECT_FALSE(race.Shape4.Visible);

    lastClockTickWithTheMusicOn();
    EXPECT_EQ(race.Label3.Caption, "Time up");
    EXPECT_TRUE(race.Shape4.Visible);
    EXPECT_EQ(race.Shape4.Left, race.Shape3.Left.get());
    EXPECT_FALSE(race.Timer1.Enabled);
    EXPECT_TRUE(race.Timer3.Enabled);
    EXPECT_FALSE(race.MediaPlayer1.Playing());
    EXPECT_TRUE(race.MediaPlayer2.Playing());
    EXPECT_EQ(race.MediaPlayer2.Position(), 0);
    EXPECT_FALSE(race.MediaPlayer2.AutoRewind);

    // A second race that runs out of time: no tune, and the music plays on.
    advance(10000);
    newGame();
    keys(VK_DOWN, 1);
    advance(50 * kClockTick);
    const auto tunePosition = race.MediaPlayer2.Position();
    lastClockTickWithTheMusicOn();
    EXPECT_EQ(race.Label3.Caption, "Time up");
    EXPECT_TRUE(race.Shape4.Visible);
    EXPECT_TRUE(race.MediaPlayer1.Playing());
    EXPECT_FALSE(race.MediaPlayer2.Playing());
    EXPECT_EQ(race.MediaPlayer2.Position(), tunePosition);
}

TEST_F(Race, passingTheFiftiethCarWinsAndShowsTheVictoryScreen) {
    race.Show();
    trafficOnTheRight();
    newGame();
    keys(VK_UP, 10);
    for (int i = 0; i < 2000 && race.Visible; ++i) {
        advance(kTick);
    }

    EXPECT_EQ(Unit2::DistanceLeft, 0);
    EXPECT_EQ(race.Label2.Caption, "0");
    EXPECT_EQ(race.Label3.Caption, "YOU WIN!");
    EXPECT_FALSE(race.Visible);
    EXPECT_TRUE(Form7->Visible);
    EXPECT_TRUE(Form7->Timer1.Enabled);
    EXPECT_FALSE(race.Timer1.Enabled);
    EXPECT_FALSE(race.Shape3.Visible);
    EXPECT_FALSE(race.Shape5.Visible);
    EXPECT_FALSE(race.MediaPlayer1.Playing());
    EXPECT_TRUE(Form7->MediaPlayer1.Playing());
    EXPECT_GT(race.MediaPlayer1.Position(), 0);

    // The tick does not run again; the clock does.
    const int top = race.Shape5.Top;
    advance(kTick * 10);
    EXPECT_EQ(race.Shape5.Top, top);
    EXPECT_EQ(Unit2::DistanceLeft, 0);
}

TEST_F(Race, steeringOffTheRoadBeforeTheFirstGameStartsATickThatWinsAtMinusOne) {
    trafficOnTheRight();
    keys(VK_LEFT, 7);
    EXPECT_TRUE(race.Shape4.Visible);
    EXPECT_EQ(race.Label3.Caption, "Буууум!");
    EXPECT_FALSE(race.Timer3.Enabled);

    advance(1000); // the respawn moves the picture-less car: it becomes 0 x 0
    EXPECT_TRUE(race.Timer1.Enabled);
    EXPECT_EQ(race.Shape5.Width, 0);
    EXPECT_EQ(race.Shape5.Top, -40);
    for (int i = 0; i < 500 && race.Label3.Caption.get() != "YOU WIN!"; ++i) {
        advance(kTick);
    }
    EXPECT_EQ(race.Label2.Caption, "-1");
    EXPECT_TRUE(Form7->Visible);
}

TEST_F(Race, mainMenuStopsOnlyTheMusicAndTheRaceGoesOnBehindIt) {
    race.Show();
    trafficOnTheRight();
    newGame();
    click(race.SpeedButton1);
    EXPECT_FALSE(race.MediaPlayer1.Playing());
    EXPECT_TRUE(Fmain->Visible);
    EXPECT_FALSE(race.Visible);
    EXPECT_TRUE(race.Timer1.Enabled);
    advance(3 * kClockTick);
    EXPECT_EQ(race.Label5.Caption, "47");
}

TEST_F(Race, exitEndsTheProgramThoughTheIntroIsHidden) {
    Form4->Hide();
    race.Show();
    click(race.SpeedButton3);
    EXPECT_TRUE(program.app->screens().Terminated());
}

TEST_F(Race, newGameKeepsTheRunningClocksPhase) {
    trafficOnTheRight();
    newGame();
    keys(VK_DOWN, 1);
    advance(kClockTick + 1000);
    EXPECT_EQ(race.Label5.Caption, "49");
    newGame();
    advance(500); // the old clock's next tick, not 1.5 s after the new game
    EXPECT_EQ(race.Label5.Caption, "49");
    EXPECT_EQ(Unit2::TimeLeft, 49);
}

TEST_F(Race, realMouseAndKeyEventsOnTheWindowDriveTheRace) {
    race.Show();
    trafficOnTheRight();
    QWidget* window = viewOf(race).window();
    const QPoint newGameButton(race.SpeedButton2.Left + 10, race.SpeedButton2.Top + 10);
    QTest::mouseClick(window, Qt::LeftButton, {}, newGameButton);
    EXPECT_EQ(race.Label3.Caption, "GO!!!");

    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_EQ(race.Shape3.Left, 142);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(window, &repeat);
    EXPECT_EQ(race.Shape3.Left, 132);
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(Unit2::SpeedBonus, 2);

    const QPoint mainMenuButton(race.SpeedButton1.Left + 10, race.SpeedButton1.Top + 10);
    QTest::mouseClick(window, Qt::LeftButton, {}, mainMenuButton);
    EXPECT_FALSE(race.Visible);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(Fmain->Visible);
}

TEST_F(Race, theRaceMusicIsReallyHeardAndFallsSilentAtMainMenu) {
    goTo(Place::Menu); // the intro's sounds stay unheard
    race.Show();
    trafficOnTheRight();
    newGame();
    advance(3000);
    EXPECT_GT(program.speaker->takePeak(), 0.05f);
    click(race.SpeedButton1);
    advance(500); // what was already queued dies away
    program.speaker->takePeak();
    advance(2000);
    EXPECT_EQ(program.speaker->takePeak(), 0.0f);
    EXPECT_TRUE(race.Timer1.Enabled) << "the race itself goes on";
}

// New Game over the race's music lets the tune play on where it stands, and
// still asks the sound card for sound: one lost meanwhile (a sound server
// that went away and came back) is tried again at once, not at the end of
// its wait.
TEST_F(Race, newGameOverTheMusicGoesOnWithItAndAsksTheCardForSound) {
    race.Show();
    trafficOnTheRight();
    newGame();
    advance(2000);
    ASSERT_TRUE(race.MediaPlayer1.Playing());
    const int asked = program.speaker->soundsAsked;
    const std::int64_t position = race.MediaPlayer1.Position();
    newGame();
    EXPECT_EQ(program.speaker->soundsAsked, asked + 1);
    EXPECT_TRUE(race.MediaPlayer1.Playing());
    EXPECT_EQ(race.MediaPlayer1.Position(), position);
}
