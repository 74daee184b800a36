// SPDX-License-Identifier: GPL-3.0-or-later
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

constexpr int kTick = 40;
constexpr int kClockTick = 1500;
constexpr int kRespawn = 1000;
// Car1 placed this far right of the left line never meets a player at 152.
constexpr int kRightOfThePlayer = 115;

struct Mode {
    const char* name;
    int pauseKey;
    TForm& (*screen)();
    Button& (*menuButton)();
    Image& (*car)(); // the chooser's car picture
    Image& (*enemy)();
    Image& (*player)();
    Timer& (*tick)();
    MediaPlayer& (*music)();
    Label& (*sign)();
};

const Mode kModes[] = {
    {"raceP", 'P', []() -> TForm& { return *Form2; }, []() -> Button& { return Fmain->Button2; },
     []() -> Image& { return Form5->Image1; }, []() -> Image& { return Form2->Shape5; },
     []() -> Image& { return Form2->Shape3; }, []() -> Timer& { return Form2->Timer1; },
     []() -> MediaPlayer& { return Form2->MediaPlayer1; },
     []() -> Label& { return Form2->PauseLabel; }},
    {"arcadePause", VK_PAUSE, []() -> TForm& { return *Form3; },
     []() -> Button& { return Fmain->Button1; }, []() -> Image& { return Form6->Image1; },
     []() -> Image& { return Form3->Shape5; }, []() -> Image& { return Form3->Shape3; },
     []() -> Timer& { return Form3->Timer1; }, []() -> MediaPlayer& { return Form3->MediaPlayer1; },
     []() -> Label& { return Form3->PauseLabel; }},
};

class Pause : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        program.app->random().setSource([](int n) { return n == 6 ? 0 : kRightOfThePlayer; });
        program.clickBackground(*Form4);
    }
    void enter(const Mode& m) {
        click(m.menuButton());
        click(m.car());
    }
};

class PauseInEitherMode : public Pause, public ::testing::WithParamInterface<Mode> {};

TEST_P(PauseInEitherMode, holdsTheRoadAndTheMusicStillThenGoesOnFromThere) {
    const Mode& m = GetParam();
    enter(m);
    key(m.screen(), VK_RETURN);
    advance(400);
    EXPECT_FALSE(m.sign().Visible);

    key(m.screen(), m.pauseKey);
    EXPECT_TRUE(m.sign().Visible);
    EXPECT_FALSE(m.tick().Enabled);
    EXPECT_FALSE(m.music().Playing());
    const int top = m.enemy().Top;
    const auto position = m.music().Position();
    const std::string clock = Form2->Label5.Caption;
    advance(5000);
    key(m.screen(), VK_LEFT);
    key(m.screen(), VK_RIGHT);
    key(m.screen(), VK_RIGHT);
    EXPECT_EQ(m.enemy().Top, top);
    EXPECT_EQ(m.player().Left, 152);
    EXPECT_EQ(m.music().Position(), position);
    EXPECT_EQ(Form2->Label5.Caption.get(), clock);

    key(m.screen(), m.pauseKey);
    EXPECT_FALSE(m.sign().Visible);
    EXPECT_TRUE(m.tick().Enabled);
    EXPECT_TRUE(m.music().Playing());
    advance(kTick - 1);
    EXPECT_EQ(m.enemy().Top, top);
    advance(1);
    EXPECT_GT(m.enemy().Top, top);
    advance(1000);
    EXPECT_GT(m.music().Position(), position);
    EXPECT_LT(m.music().Position(), position + 2000);
    key(m.screen(), VK_LEFT);
    EXPECT_EQ(m.player().Left, 142);
    EXPECT_TRUE(program.reporter.errors.empty());
}

TEST_P(PauseInEitherMode, aHeldGameLeftThroughMainMenuStaysHeldUntilNewGame) {
    const Mode& m = GetParam();
    enter(m);
    key(m.screen(), VK_RETURN);
    advance(400);
    key(m.screen(), m.pauseKey);
    const int top = m.enemy().Top;
    key(m.screen(), VK_ESCAPE);
    EXPECT_TRUE(Fmain->Visible);
    advance(10000);
    click(m.menuButton());
    EXPECT_TRUE(m.sign().Visible);
    EXPECT_FALSE(m.tick().Enabled);
    EXPECT_EQ(m.enemy().Top, top);

    key(m.screen(), VK_F2);
    EXPECT_FALSE(m.sign().Visible);
    EXPECT_TRUE(m.tick().Enabled);
    EXPECT_TRUE(m.music().Playing());
    EXPECT_EQ(m.enemy().Top, -m.enemy().Height);
}

INSTANTIATE_TEST_SUITE_P(Modes, PauseInEitherMode, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pause, theRaceClockAndTickStartFreshIntervalsWhenThePauseEnds) {
    enter(kModes[0]);
    key(*Form2, VK_RETURN);
    advance(kClockTick - 100);
    key(*Form2, 'P');
    advance(1000);
    key(*Form2, 'P');
    advance(kClockTick - 1);
    EXPECT_EQ(Form2->Label5.Caption, "50");
    advance(1);
    EXPECT_EQ(Form2->Label5.Caption, "49");
}

TEST_F(Pause, theSecondAfterACrashCanBeHeldAndItsRespawnWaits) {
    enter(kModes[0]);
    key(*Form2, VK_RETURN);
    for (int i = 0; i < 7; ++i) {
        key(*Form2, VK_LEFT);
    }
    ASSERT_TRUE(Form2->Shape4.Visible);
    advance(500);
    key(*Form2, 'P');
    EXPECT_TRUE(Form2->PauseLabel.Visible);
    EXPECT_FALSE(Form2->Timer2.Enabled);
    EXPECT_FALSE(Form2->Timer3.Enabled);
    advance(5000);
    EXPECT_TRUE(Form2->Shape4.Visible);
    key(*Form2, 'P');
    advance(kRespawn - 1);
    EXPECT_TRUE(Form2->Shape4.Visible);
    advance(1);
    EXPECT_FALSE(Form2->Shape4.Visible);
    EXPECT_TRUE(Form2->Timer1.Enabled);
}

TEST_F(Pause, upAndDownStillSetTheRacesSpeedWhileItIsHeld) {
    enter(kModes[0]);
    key(*Form2, VK_RETURN);
    key(*Form2, 'P');
    key(*Form2, VK_UP);
    key(*Form2, VK_UP);
    key(*Form2, VK_DOWN);
    EXPECT_EQ(Unit2::SpeedBonus, 2);
    EXPECT_TRUE(Form2->PauseLabel.Visible);
}

// Nothing moves, so there is nothing to hold and P does nothing.
struct Still {
    const char* name;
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
         p.key(*Form2, VK_RETURN);
         p.advance(51 * kClockTick + 100);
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
         p.key(*Form3, VK_RETURN);
         for (int i = 0; i < 7; ++i) {
             p.key(*Form3, VK_LEFT);
         }
         ASSERT_TRUE(Form3->Shape4.Visible);
     },
     []() -> TForm& { return *Form3; }, []() -> Label& { return Form3->PauseLabel; }},
};

class NothingToHold : public Pause, public ::testing::WithParamInterface<Still> {};

TEST_P(NothingToHold, pauseKeyDoesNothing) {
    GetParam().reach(program);
    key(GetParam().screen(), 'P');
    EXPECT_FALSE(GetParam().sign().Visible);
}

INSTANTIATE_TEST_SUITE_P(Screens, NothingToHold, ::testing::ValuesIn(kStill),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
