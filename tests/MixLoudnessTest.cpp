// SPDX-License-Identifier: GPL-3.0-or-later
// How loud each tune and effect leaves the mixer, alone and all at once.
#include "Harness.h"

#include "game/Unit2.h"
#include "game/Unit3.h"
#include "screens/Unit4.h"
#include "screens/Unit7.h"

#include <cmath>
#include <vector>

using namespace platform;

namespace {

double dbfs(float level) {
    return level > 0 ? 20.0 * std::log10(level) : -200.0;
}

std::vector<std::pair<const char*, MediaPlayer*>> everyPlayer() {
    return {
        {"intro1.wav", &Form4->MediaPlayer1}, {"intro2.wav", &Form4->MediaPlayer2},
        {"intro3.wav", &Form4->MediaPlayer3}, {"music.mid", &Form2->MediaPlayer1},
        {"timeup.mid", &Form2->MediaPlayer2}, {"music2.mid", &Form3->MediaPlayer1},
        {"Bum.wav", &Form3->Mediaplayer2},    {"win.mid", &Form7->MediaPlayer1},
    };
}

} // namespace

class MixLoudness : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        goTo(Place::Menu); // the intro's own sounds stay unplayed
        advance(500);      // the SoundFont is in
        program.speaker->takePeak();
        program.speaker->takeRms();
    }
};

// Each piece alone: loud enough to be heard over the others' level, never
// so loud that it dwarfs them. Levels are of what leaves the mixer.
TEST_F(MixLoudness, everyTuneAndEffectPlaysAtABalancedLevel) {
    constexpr double kQuietestRms = -27.0, kLoudestRms = -16.0, kLoudestPeak = -3.0;
    for (auto [name, player] : everyPlayer()) {
        SCOPED_TRACE(name);
        player->Rewind();
        player->Play();
        advance(std::min<std::int64_t>(player->Length(), 20000) + 200);
        player->Stop();
        const double rms = dbfs(program.speaker->takeRms());
        const double peak = dbfs(program.speaker->takePeak());
        EXPECT_GT(rms, kQuietestRms) << "dBFS";
        EXPECT_LT(rms, kLoudestRms) << "dBFS";
        EXPECT_LT(peak, kLoudestPeak) << "dBFS";
    }
}

TEST_F(MixLoudness, allEightPlayingAtOnceNeverClip) {
    for (auto [name, player] : everyPlayer()) {
        player->Rewind();
        player->Play();
    }
    advance(6000);
    EXPECT_LT(dbfs(program.speaker->takePeak()), -1.0);
}
