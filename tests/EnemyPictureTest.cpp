// SPDX-License-Identifier: GPL-3.0-or-later
// An oncoming car's picture that is missing or broken, in either mode: the
// player is told, and the game waits for a picture that loads.
#include "Harness.h"

#include "game/Unit2.h"
#include "game/Unit3.h"
#include "game/Unit6.h"

using namespace platform;

namespace {

constexpr int kTick = 40;
// With the narrowest traffic car the player at 152 is never hit from here.
constexpr int kRightOfThePlayer = 115;

} // namespace

class BrokenEnemyPicture : public ::testing::Test {
protected:
    DataFolder data;
};

TEST_F(BrokenEnemyPicture, stopsTheRacesNewGameWithAReportEachTimeThePlayerClicks) {
    data.remove("graphics/car1.bmp");
    Program program(data.path());
    ASSERT_TRUE(program.started());
    program.app->random().setSource([](int) { return 0; });

    program.click(Form2->SpeedButton2);
    program.click(Form2->SpeedButton2);

    ASSERT_EQ(program.reporter.errors.size(), 2u);
    EXPECT_EQ(program.reporter.errors[0].title, "Zvortan");
    EXPECT_EQ(program.reporter.errors[0].text,
              "Cannot open file " + data.file("graphics/car1.bmp") + ".");
    // The rest of "New Game" did not run.
    EXPECT_EQ(Form2->Label3.Caption, "");
    EXPECT_FALSE(Form2->MediaPlayer1.Playing());
    EXPECT_FALSE(Form2->Timer1.Enabled);
}

TEST_F(BrokenEnemyPicture, atARacePassIsReportedOnceAndTheTickTriesAgainUntilAPictureLoads) {
    data.write("graphics/car2.bmp", "BM definitely not a bitmap");
    Program program(data.path());
    ASSERT_TRUE(program.started());
    int draws = 0;
    // car1 first; at the pass car2 (broken) three times, then car1 again.
    program.app->random().setSource([&](int n) {
        if (n != 6) {
            return n - 1;
        }
        ++draws;
        return draws >= 2 && draws <= 4 ? 1 : 0;
    });
    program.click(Form2->SpeedButton2);
    Form2->Shape5.Top = 345;
    program.advance(40);
    EXPECT_EQ(Form2->Shape5.Top, 345) << "the failed pass leaves the car below the road";
    EXPECT_EQ(Unit2::DistanceLeft, 50);
    program.advance(80);
    EXPECT_EQ(Unit2::DistanceLeft, 50);
    program.advance(40);
    EXPECT_EQ(Unit2::DistanceLeft, 49);
    EXPECT_EQ(Form2->Shape5.Top, -Form2->Shape5.Height + 2);

    ASSERT_EQ(program.reporter.errors.size(), 1u);
    EXPECT_EQ(program.reporter.errors[0].text, "Bitmap image is not valid.");
}

TEST_F(BrokenEnemyPicture, isNotReportedAgainByTicksThatFallDueWhileItsReportIsOnScreen) {
    data.remove("graphics/car1.bmp");
    Program program(data.path());
    ASSERT_TRUE(program.started());
    program.app->random().setSource([](int n) { return n == 6 ? 1 : n - 1; });
    program.click(Form2->SpeedButton2);
    program.app->random().setSource([](int n) { return n == 6 ? 0 : n - 1; });
    Form2->Shape5.Top = 345;
    // The player reads the box while two seconds of ticks go by, then
    // clicks the game's button again under it.
    program.reporter.whileShown = [&] {
        program.reporter.whileShown = nullptr;
        program.advance(2000);
        program.click(Form2->SpeedButton2);
    };
    program.advance(40);
    EXPECT_EQ(program.reporter.errors.size(), 1u);
    EXPECT_TRUE(Form2->Timer1.Enabled) << "timers go on under the report";
}

TEST_F(BrokenEnemyPicture, inTheArcadeIsReportedOnceAndTheCarWaitsBelowTheRoad) {
    data.remove("graphics/car2.bmp");
    Program program(data.path());
    ASSERT_TRUE(program.started());
    TForm3& arcade = *Form3;
    int draw = 0;
    program.app->random().setSource([&draw](int n) { return n == 6 ? draw : kRightOfThePlayer; });
    arcade.Show();
    program.click(Form6->Image1);
    program.click(arcade.SpeedButton2);

    draw = 1; // car2.bmp from now on
    for (int guard = 0; guard < 200 && arcade.Shape5.Top <= 344; ++guard) {
        program.advance(kTick);
    }
    const int below = arcade.Shape5.Top;
    program.advance(kTick * 10);

    ASSERT_EQ(program.reporter.errors.size(), 1u);
    EXPECT_EQ(program.reporter.errors[0].text,
              "Cannot open file " + data.file("graphics/car2.bmp") + ".");
    EXPECT_EQ(arcade.Shape5.Top, below);
    EXPECT_EQ(Unit3::Score, 0);
    EXPECT_TRUE(arcade.Timer1.Enabled);

    draw = 0;
    program.advance(kTick);
    EXPECT_EQ(Unit3::Score, 1);
    EXPECT_EQ(arcade.Label2.Caption, "1");
    EXPECT_LT(arcade.Shape5.Top, 0);
}
