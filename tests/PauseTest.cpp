// SPDX-License-Identifier: GPL-3.0-or-later
// Holding a game with P or Pause, pressed on the screen's window as the player
// presses them: what stops, what goes on, and where there is nothing to hold.
#include "Harness.h"

#include "game/Unit2.h"
#include "game/Unit3.h"
#include "game/Unit5.h"
#include "game/Unit6.h"
#include "screens/Unit1.h"
#include "screens/Unit4.h"

#include <functional>
#include <string>

using namespace platform;

namespace {

// Runs both games on the test clock, holds them with a key and checks that road, music and race
// clock stop and later go on. The Mode table lets the same tests run on the race and the arcade:
// enter() goes through the menu and the chooser, Return starts the game, and the mode's key holds
// and releases it. Further tests pin down the race's timers, and the Still table brings the
// program to states where the key must have no effect.
constexpr int kTick = 40;
constexpr int kClockTick = 1500;
constexpr int kRespawn = 1000;
// Car1 placed this far right of the left line never meets a player at 152.
constexpr int kRightOfThePlayer = 115;

// Functions instead of references, because the table is filled before a test has created the
// forms; Form2, Form3 and the others are read when an entry is called.
struct Mode {
    const char* name;
    Qt::Key pauseKey;
    TForm& (*screen)();
    Button& (*menuButton)();
    Image& (*car)(); // the chooser's car picture
    Image& (*enemy)();
    Image& (*player)();
    Timer& (*tick)();
    MediaPlayer& (*music)();
    Label& (*sign)();
};

// Each row has a key of its own, so the race is held with P here and the arcade with Pause.
const Mode kModes[] = {
    {"raceP", Qt::Key_P, []() -> TForm& { return *Form2; },
     []() -> Button& { return Fmain->Button2; }, []() -> Image& { return Form5->Image1; },
     []() -> Image& { return Form2->Shape5; }, []() -> Image& { return Form2->Shape3; },
     []() -> Timer& { return Form2->Timer1; }, []() -> MediaPlayer& { return Form2->MediaPlayer1; },
     []() -> Label& { return Form2->PauseLabel; }},
    {"arcadePause", Qt::Key_Pause, []() -> TForm& { return *Form3; },
     []() -> Button& { return Fmain->Button1; }, []() -> Image& { return Form6->Image1; },
     []() -> Image& { return Form3->Shape5; }, []() -> Image& { return Form3->Shape3; },
     []() -> Timer& { return Form3->Timer1; }, []() -> MediaPlayer& { return Form3->MediaPlayer1; },
     []() -> Label& { return Form3->PauseLabel; }},
};

class Pause : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // Set before a game is entered, so that its first enemy is already placed clear of the
        // player.
        program.app->random().setSource([](int n) { return n == 6 ? 0 : kRightOfThePlayer; });
        goTo(Place::Menu);
    }
    // Leaves the game on screen but not started; the tests press Return for that.
    void enter(const Mode& m) {
        click(m.menuButton());
        click(m.car());
    }
};

class PauseInEitherMode : public Pause, public ::testing::WithParamInterface<Mode> {};

TEST_P(PauseInEitherMode, holdsTheRoadAndTheMusicStillThenGoesOnFromThere) {
    const Mode& m = GetParam();
    enter(m);
    press(m.screen(), Qt::Key_Return);
    // Ten road ticks, so that enemy and music have moved on from their starting points before they
    // are recorded.
    advance(400);
    EXPECT_FALSE(m.sign().Visible);

    press(m.screen(), m.pauseKey);
    EXPECT_TRUE(m.sign().Visible);
    EXPECT_FALSE(m.tick().Enabled);
    EXPECT_FALSE(m.music().Playing());
    const int top = m.enemy().Top;
    const auto position = m.music().Position();
    // This is the race's clock in both modes; in the arcade the check just says that it stays as
    // it was.
    const std::string clock = Form2->Label5.Caption;
    // Long enough for 125 road ticks and three clock ticks, had the timers been left on.
    advance(5000);
    // One Left against two Rights: if the keys still worked, the car would end at 162, whereas one
    // of each would cancel out and hide it.
    press(m.screen(), Qt::Key_Left);
    press(m.screen(), Qt::Key_Right);
    press(m.screen(), Qt::Key_Right);
    EXPECT_EQ(m.enemy().Top, top);
    EXPECT_EQ(m.player().Left, 152);
    EXPECT_EQ(m.music().Position(), position);
    EXPECT_EQ(Form2->Label5.Caption.get(), clock);

    press(m.screen(), m.pauseKey);
    EXPECT_FALSE(m.sign().Visible);
    EXPECT_TRUE(m.tick().Enabled);
    EXPECT_TRUE(m.music().Playing());
    // The road tick starts a whole new interval on release: nothing moves for 39 ms, and the
    // fortieth moves the enemy.
    advance(kTick - 1);
    EXPECT_EQ(m.enemy().Top, top);
    advance(1);
    EXPECT_GT(m.enemy().Top, top);
    advance(1000);
    EXPECT_GT(m.music().Position(), position);
    // About a second has passed since the release. A position below the old one would mean a
    // restart, and one 5000 ms or more ahead would mean that the music ran on during the hold.
    EXPECT_LT(m.music().Position(), position + 2000);
    press(m.screen(), Qt::Key_Left);
    EXPECT_EQ(m.player().Left, 142);
    EXPECT_TRUE(program.reporter.errors.empty());
}

TEST_P(PauseInEitherMode, aHeldGameLeftThroughMainMenuStaysHeldUntilNewGame) {
    const Mode& m = GetParam();
    enter(m);
    press(m.screen(), Qt::Key_Return);
    advance(400);
    press(m.screen(), m.pauseKey);
    const int top = m.enemy().Top;
    press(m.screen(), Qt::Key_Escape);
    EXPECT_TRUE(Fmain->Visible);
    advance(10000);
    // The game is entered again without choosing a car, and this must not release it.
    click(m.menuButton());
    EXPECT_TRUE(m.sign().Visible);
    EXPECT_FALSE(m.tick().Enabled);
    EXPECT_EQ(m.enemy().Top, top);

    press(m.screen(), Qt::Key_F2);
    EXPECT_FALSE(m.sign().Visible);
    EXPECT_TRUE(m.tick().Enabled);
    EXPECT_TRUE(m.music().Playing());
    // A new game puts the enemy just above the upper edge, its bottom at 0. No time has passed
    // since F2, so it is still there.
    EXPECT_EQ(m.enemy().Top, -m.enemy().Height);
}

INSTANTIATE_TEST_SUITE_P(Modes, PauseInEitherMode, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pause, theRaceClockAndTickStartFreshIntervalsWhenThePauseEnds) {
    enter(kModes[0]);
    press(*Form2, Qt::Key_Return);
    // The hold comes 100 ms before the clock would drop. If that remainder were kept, 49 would
    // show 100 ms after the release; it takes the full 1500 ms instead.
    advance(kClockTick - 100);
    press(*Form2, Qt::Key_P);
    advance(1000);
    press(*Form2, Qt::Key_P);
    advance(kClockTick - 1);
    EXPECT_EQ(Form2->Label5.Caption, "50");
    advance(1);
    EXPECT_EQ(Form2->Label5.Caption, "49");
}

TEST_F(Pause, theSecondAfterACrashCanBeHeldAndItsRespawnWaits) {
    enter(kModes[0]);
    press(*Form2, Qt::Key_Return);
    // Seven steps of ten pixels, from 152 towards 82, are enough to crash the car; Shape4 shows
    // the crash.
    for (int i = 0; i < 7; ++i) {
        press(*Form2, Qt::Key_Left);
    }
    ASSERT_TRUE(Form2->Shape4.Visible);
    advance(500);
    press(*Form2, Qt::Key_P);
    EXPECT_TRUE(Form2->PauseLabel.Visible);
    EXPECT_FALSE(Form2->Timer2.Enabled);
    EXPECT_FALSE(Form2->Timer3.Enabled);
    advance(5000);
    EXPECT_TRUE(Form2->Shape4.Visible);
    press(*Form2, Qt::Key_P);
    // Half of the second had passed before the hold, yet the whole 1000 ms are waited again after
    // it.
    advance(kRespawn - 1);
    EXPECT_TRUE(Form2->Shape4.Visible);
    advance(1);
    EXPECT_FALSE(Form2->Shape4.Visible);
    EXPECT_TRUE(Form2->Timer1.Enabled);
}

TEST_F(Pause, upAndDownStillSetTheRacesSpeedWhileItIsHeld) {
    enter(kModes[0]);
    press(*Form2, Qt::Key_Return);
    press(*Form2, Qt::Key_P);
    press(*Form2, Qt::Key_Up);
    press(*Form2, Qt::Key_Up);
    press(*Form2, Qt::Key_Down);
    EXPECT_EQ(Unit2::SpeedBonus, 2);
    // The speed keys change the bonus without ending the hold.
    EXPECT_TRUE(Form2->PauseLabel.Visible);
}

// Nothing moves, so there is nothing to hold and P does nothing.
struct Still {
    const char* name;
    // Takes the Program because the table lies outside the fixture and cannot use its click, press
    // and advance helpers.
    std::function<void(Program&)> reach;
    TForm& (*screen)();
    Label& (*sign)();
};

const Still kStill[] = {
    {"raceBeforeTheFirstGame",
     [](Program& p) {
         p.click(Fmain->Button2);
         p.click(Form5->Image1);
     },
     []() -> TForm& { return *Form2; }, []() -> Label& { return Form2->PauseLabel; }},
    {"raceWhoseTimeIsUp",
     [](Program& p) {
         p.click(Fmain->Button2);
         p.click(Form5->Image1);
         p.press(*Form2, Qt::Key_Return);
         // 51 ticks of 1500 ms and 100 ms to spare, 76600 ms in all: one tick more than the 50 the
         // clock starts from.
         p.advance(51 * kClockTick + 100);
         // A failed ASSERT returns from this lambda alone; the test is marked as failed, but its
         // body goes on after reach().
         ASSERT_EQ(Form2->Label3.Caption, "Time up");
     },
     []() -> TForm& { return *Form2; }, []() -> Label& { return Form2->PauseLabel; }},
    {"arcadeBeforeTheFirstGame",
     [](Program& p) {
         p.click(Fmain->Button1);
         p.click(Form6->Image1);
     },
     []() -> TForm& { return *Form3; }, []() -> Label& { return Form3->PauseLabel; }},
    {"arcadeAfterItsCrash",
     [](Program& p) {
         p.click(Fmain->Button1);
         p.click(Form6->Image1);
         p.press(*Form3, Qt::Key_Return);
         // The same seven steps to the left that crash the car in the race.
         for (int i = 0; i < 7; ++i) {
             p.press(*Form3, Qt::Key_Left);
         }
         ASSERT_TRUE(Form3->Shape4.Visible);
     },
     []() -> TForm& { return *Form3; }, []() -> Label& { return Form3->PauseLabel; }},
};

class NothingToHold : public Pause, public ::testing::WithParamInterface<Still> {};

TEST_P(NothingToHold, pauseKeyDoesNothing) {
    GetParam().reach(program);
    press(GetParam().screen(), Qt::Key_P);
    EXPECT_FALSE(GetParam().sign().Visible);
}

INSTANTIATE_TEST_SUITE_P(Screens, NothingToHold, ::testing::ValuesIn(kStill),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
