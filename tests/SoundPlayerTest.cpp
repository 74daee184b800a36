// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include "game/Unit2.h"
#include "platform/elements/MediaPlayer.h"
#include "screens/Unit4.h"

#include <string>

using namespace platform;

namespace {

// The mixer catches up every 10 ms; steps of whole pumps read exact positions.
constexpr int kStep = 100;

// Runs the same play, stop, rewind and end-of-piece checks on a tune and on a wave, so both kinds
// of sound must behave alike. Each case starts a new program and moves its clock in fixed steps,
// reading the position in milliseconds after each one. The player is a function because the cases
// are registered before any form exists.
struct Piece {
    const char* what;
    MediaPlayer& (*player)();
};

class SoundPlayer : public ProgramTest, public ::testing::WithParamInterface<Piece> {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        advance(1); // the SoundFont loads on the first clock turn
        // The tests read positions up to two steps in and expect the piece to be still playing
        // there, so a very short one would fail for the wrong reason.
        ASSERT_GE(player().Length(), 4 * kStep) << player().FileName;
    }
    MediaPlayer& player() { return GetParam().player(); }
    // Past the end, in whole pumps.
    void playToTheEnd() { advance((player().Length() / kStep + 2) * kStep); }
};

TEST_P(SoundPlayer, playRunsWithTheClockAndStopKeepsThePosition) {
    MediaPlayer& p = player();
    EXPECT_EQ(p.Position(), 0);
    p.Play();
    EXPECT_TRUE(p.Playing());
    EXPECT_EQ(p.Position(), 0);
    advance(kStep);
    // One millisecond of slack covers rounding between sample frames and milliseconds.
    EXPECT_NEAR(p.Position(), kStep, 1);

    p.Stop();
    EXPECT_FALSE(p.Playing());
    // Time passes while stopped, yet the next Play() goes on from 100 and not from 600.
    advance(5 * kStep);
    EXPECT_NEAR(p.Position(), kStep, 1);

    p.Play();
    advance(kStep);
    EXPECT_TRUE(p.Playing());
    EXPECT_NEAR(p.Position(), 2 * kStep, 1);
}

TEST_P(SoundPlayer, playWhilePlayingChangesNothing) {
    MediaPlayer& p = player();
    p.Play();
    advance(kStep);
    // A second Play() must neither restart the piece nor advance it.
    p.Play();
    EXPECT_TRUE(p.Playing());
    EXPECT_NEAR(p.Position(), kStep, 1);
    advance(kStep);
    EXPECT_NEAR(p.Position(), 2 * kStep, 1);
}

TEST_P(SoundPlayer, rewindStopsAndGoesBackToTheStart) {
    MediaPlayer& p = player();
    p.Play();
    advance(2 * kStep);
    p.Rewind();
    EXPECT_FALSE(p.Playing());
    EXPECT_EQ(p.Position(), 0);
    advance(kStep);
    EXPECT_EQ(p.Position(), 0);
    p.Play();
    advance(kStep);
    EXPECT_NEAR(p.Position(), kStep, 1);
}

TEST_P(SoundPlayer, piecePlaysOnceToItsEndAndStaysThere) {
    MediaPlayer& p = player();
    p.Play();
    // For a piece of 1230 ms this advances 14 steps, 1400 ms.
    playToTheEnd();
    EXPECT_FALSE(p.Playing());
    EXPECT_EQ(p.Position(), p.Length());
    advance(10 * kStep);
    EXPECT_EQ(p.Position(), p.Length());
}

TEST_P(SoundPlayer, playAtTheEndStartsOverWithAutoRewind) {
    MediaPlayer& p = player();
    // Set explicitly here and in the next test, so neither depends on the default.
    p.AutoRewind = true;
    p.Play();
    playToTheEnd();
    p.Play();
    EXPECT_TRUE(p.Playing());
    EXPECT_EQ(p.Position(), 0);
    advance(kStep);
    EXPECT_NEAR(p.Position(), kStep, 1);
}

TEST_P(SoundPlayer, playAtTheEndWithoutAutoRewindDoesNothingButRewindThenPlayStartsOver) {
    MediaPlayer& p = player();
    p.AutoRewind = false;
    p.Play();
    playToTheEnd();
    p.Play();
    EXPECT_FALSE(p.Playing());
    advance(kStep);
    EXPECT_EQ(p.Position(), p.Length());

    p.Rewind();
    p.Play();
    advance(kStep);
    EXPECT_TRUE(p.Playing());
    EXPECT_NEAR(p.Position(), kStep, 1);
}

INSTANTIATE_TEST_SUITE_P(
    GamePlayers, SoundPlayer,
    ::testing::Values(Piece{"TimeUpTune", []() -> MediaPlayer& { return Form2->MediaPlayer2; }},
                      Piece{"IntroWave", []() -> MediaPlayer& { return Form4->MediaPlayer1; }}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
