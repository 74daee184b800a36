// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include "game/Unit3.h"
#include "game/Unit6.h"
#include "screens/Unit1.h"

#include <string>

using namespace platform;

namespace {

constexpr int kTick = 40;
// With the narrowest traffic car the player at 152 is never hit from here.
constexpr int kRightOfThePlayer = 115;
// A car placed here comes straight down onto a player standing at 152.
constexpr int kOntoThePlayer = 59;

} // namespace

class Arcade : public ProgramTest {
protected:
    TForm3& arcade = *Form3;

    void SetUp() override {
        ProgramTest::SetUp();
        traffic(kRightOfThePlayer);
    }
    // Every oncoming car is car1.bmp, placed `r` pixels right of the left line.
    void traffic(int r) {
        program.app->random().setSource([r](int n) { return n == 6 ? 0 : r; });
    }
    void chooseCar() { click(Form6->Image1); }
    void newGame() { click(arcade.SpeedButton2); }
    void keys(int vk, int times) {
        for (int i = 0; i < times; ++i) {
            key(arcade, vk);
        }
    }
    // Ticks until the oncoming car has been replaced, checking each fall.
    void driveToTheNextPass() {
        const int passes = Unit3::PassCount;
        for (int guard = 0; guard < 200 && Unit3::PassCount == passes; ++guard) {
            const int before = arcade.Shape5.Top;
            advance(kTick);
            if (Unit3::PassCount == passes) {
                ASSERT_EQ(arcade.Shape5.Top - before, passes + 7);
            }
        }
        ASSERT_EQ(Unit3::PassCount, passes + 1);
        // The new car fell once, at the new speed, in the tick that placed it.
        EXPECT_EQ(arcade.Shape5.Top, -arcade.Shape5.Height + passes + 1 + 7);
    }
};

TEST_F(Arcade, aWholeGameScoresEachPassSpeedsUpAndEndsAtTheFirstCrash) {
    arcade.Show();
    chooseCar();
    newGame();
    EXPECT_EQ(arcade.Label2.Caption, "0");
    EXPECT_EQ(arcade.Label3.Caption, "GO!!!");
    EXPECT_TRUE(arcade.MediaPlayer1.Playing());
    EXPECT_TRUE(arcade.Shape3.Visible);
    EXPECT_TRUE(arcade.Shape5.Visible);
    EXPECT_EQ(arcade.Shape5.Left, 93 + kRightOfThePlayer);
    EXPECT_EQ(arcade.Shape5.Top, -arcade.Shape5.Height);

    for (int pass = 1; pass <= 11; ++pass) {
        driveToTheNextPass();
        EXPECT_EQ(Unit3::Score, pass);
        EXPECT_EQ(arcade.Label2.Caption, std::to_string(pass));
    }

    // The twelfth car comes down onto the player and falls 18 pixels a tick.
    traffic(kOntoThePlayer);
    driveToTheNextPass();
    for (int guard = 0; guard < 100 && arcade.Timer1.Enabled; ++guard) {
        advance(kTick);
    }
    EXPECT_EQ(arcade.Label3.Caption, "БАХ!!!");
    EXPECT_TRUE(arcade.Shape4.Visible);
    EXPECT_EQ(arcade.Shape4.Left, 152 - 24);
    EXPECT_FALSE(arcade.Shape3.Visible);
    EXPECT_FALSE(arcade.Shape5.Visible);
    EXPECT_TRUE(arcade.Mediaplayer2.Playing());
    EXPECT_FALSE(arcade.MediaPlayer1.Playing());
    EXPECT_EQ(arcade.Label2.Caption, "12");

    // Game over: nothing moves, the keys do nothing, the score stays.
    const int top = arcade.Shape5.Top;
    advance(5000);
    keys(VK_LEFT, 3);
    keys(VK_RIGHT, 3);
    EXPECT_EQ(arcade.Shape5.Top, top);
    EXPECT_EQ(arcade.Shape3.Left, 152);
    EXPECT_EQ(arcade.Label2.Caption, "12");
    EXPECT_TRUE(arcade.Shape4.Visible);

    // A new game starts from nothing and at the first speed.
    traffic(kRightOfThePlayer);
    newGame();
    EXPECT_EQ(arcade.Label2.Caption, "0");
    EXPECT_EQ(Unit3::Score, 0);
    EXPECT_EQ(Unit3::PassCount, 0);
    EXPECT_FALSE(arcade.Shape4.Visible);
    driveToTheNextPass();
    EXPECT_EQ(arcade.Label2.Caption, "1");
}

TEST_F(Arcade, runningOffAnEdgeExplodesAtTheEdgeForEveryVehicle) {
    struct Case {
        Image TForm6::*vehicle;
        int key;
        int stepsBeforeTheCrash;
        int explosionLeft;
        const char* message;
    };
    // On the left the explosion stands on the road line, not where the
    // vehicle went (the race puts it at 92); on the right at 161.
    const Case cases[] = {
        {&TForm6::Image1, VK_LEFT, 6, 93, "Буууум!"},  {&TForm6::Image2, VK_LEFT, 6, 93, "Буууум!"},
        {&TForm6::Image1, VK_RIGHT, 6, 161, "Бууум!"}, {&TForm6::Shap2, VK_RIGHT, 7, 161, "Бууум!"},
        {&TForm6::Image2, VK_RIGHT, 4, 161, "Бууум!"},
    };
    arcade.Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.message) + " after " + std::to_string(c.stepsBeforeTheCrash));
        Form6->Show();
        click(Form6->*c.vehicle);
        newGame();
        keys(c.key, c.stepsBeforeTheCrash);
        EXPECT_FALSE(arcade.Shape4.Visible);
        EXPECT_EQ(arcade.Shape3.Left, 152 + (c.key == VK_RIGHT ? 10 : -10) * c.stepsBeforeTheCrash);
        key(arcade, c.key);
        EXPECT_TRUE(arcade.Shape4.Visible);
        EXPECT_EQ(arcade.Shape4.Left, c.explosionLeft);
        EXPECT_EQ(arcade.Shape4.Top, 251);
        EXPECT_EQ(arcade.Label3.Caption, c.message);
        EXPECT_FALSE(arcade.Shape3.Visible);
        EXPECT_FALSE(arcade.Shape5.Visible);
        EXPECT_FALSE(arcade.Timer1.Enabled);
        EXPECT_TRUE(arcade.Mediaplayer2.Playing());
        EXPECT_FALSE(arcade.MediaPlayer1.Playing());
        advance(3000); // the crash sound plays to its end
    }
}

TEST_F(Arcade, keysDoNothingBeforeTheFirstGameAndUpAndDownNeverDo) {
    arcade.Show();
    chooseCar();
    keys(VK_LEFT, 10);
    keys(VK_RIGHT, 2);
    EXPECT_EQ(arcade.Shape3.Left, 152);
    EXPECT_FALSE(arcade.Shape4.Visible);

    newGame();
    advance(kTick);
    const int fallen = arcade.Shape5.Top;
    keys(VK_UP, 5);
    keys(VK_DOWN, 2);
    keys('A', 1);
    advance(kTick);
    EXPECT_EQ(arcade.Shape5.Top - fallen, 7);
    EXPECT_EQ(arcade.Shape3.Left, 152);
}

TEST_F(Arcade, theCrashSoundRestartsAndTheMusicResumesWhereTheCrashStoppedIt) {
    arcade.Show();
    chooseCar();
    newGame();
    advance(2000);
    keys(VK_LEFT, 7);
    const auto musicStoppedAt = arcade.MediaPlayer1.Position();
    EXPECT_GT(musicStoppedAt, 1500);
    EXPECT_LT(arcade.Mediaplayer2.Position(), 100);
    advance(arcade.Mediaplayer2.Length() + 100);
    EXPECT_TRUE(arcade.Mediaplayer2.AtEnd());

    newGame();
    EXPECT_TRUE(arcade.MediaPlayer1.Playing());
    EXPECT_NEAR(arcade.MediaPlayer1.Position(), musicStoppedAt, 50);
    keys(VK_RIGHT, 7);
    // Played to its end before: back to its start.
    EXPECT_TRUE(arcade.Mediaplayer2.Playing());
    EXPECT_LT(arcade.Mediaplayer2.Position(), 100);
}

TEST_F(Arcade, aGameLeftForTheMenuRunsOnUntilItsCrashIsHeardThere) {
    arcade.Show();
    chooseCar();
    newGame();
    traffic(kOntoThePlayer);
    click(arcade.SpeedButton3);
    EXPECT_FALSE(arcade.Visible);
    EXPECT_TRUE(Fmain->Visible);
    EXPECT_FALSE(arcade.MediaPlayer1.Playing());
    EXPECT_TRUE(arcade.Timer1.Enabled);

    for (int guard = 0; guard < 500 && arcade.Timer1.Enabled; ++guard) {
        advance(kTick);
    }
    EXPECT_EQ(arcade.Label3.Caption, "БАХ!!!");
    EXPECT_TRUE(arcade.Mediaplayer2.Playing());
    EXPECT_GE(Unit3::Score, 1);
    EXPECT_FALSE(arcade.Visible);
}

TEST_F(Arcade, exitEndsTheProgram) {
    arcade.Show();
    click(arcade.SpeedButton1);
    EXPECT_TRUE(program.app->screens().Terminated());
}
