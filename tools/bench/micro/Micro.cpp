// SPDX-License-Identifier: GPL-3.0-or-later
// What runs at every tick or audio period, on the manual clock with the
// headless platform and the null audio output of the tests.

#include "Harness.h"

#include "app/Program.h"
#include "game/Road.h"
#include "game/Unit2.h"
#include "game/Unit3.h"
#include "game/Unit5.h"
#include "game/Unit6.h"
#include "platform/base/Translation.h"

#include <QCoreApplication>
#include <QLocale>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using platform::audio::AudioEngine;
using platform::audio::Voice;

namespace {

constexpr int kTick = 40;
constexpr int kAudioPeriodMs = 10;

// Every oncoming car the first picture, at the right of the road, clear of
// a player standing at the start: no crash ends a game under the benchmark.
void trafficOnTheRight(Program& program) {
    constexpr int kPictures = 6;
    constexpr int kRightOfThePlayer = 115;
    program.app->random().setSource([](int n) { return n == kPictures ? 0 : kRightOfThePlayer; });
}

// A game that stopped would make the figures meaningless.
void checkRunning(benchmark::State& state, const platform::Timer& tick) {
    if (!tick.Enabled) {
        state.SkipWithError("the game stopped under the benchmark");
    }
}

// The tick, and the repaint it asks for on the headless screen.
void tick(Program& program) {
    program.advance(kTick);
    QCoreApplication::processEvents();
}

// The first frames lay out and paint every screen once.
void warmUp(Program& program) {
    for (int i = 0; i < 10; ++i) {
        tick(program);
    }
}

class Race {
public:
    Race() {
        trafficOnTheRight(program);
        race.Show();
        program.click(Form5->Image1);
        newGame();
        warmUp(program);
    }
    // Music off: mixing is measured on its own.
    void newGame() {
        program.click(race.SpeedButton2);
        race.MediaPlayer1.Stop();
        QCoreApplication::processEvents();
    }
    // Far from the time-up and the 50th car.
    bool wornOut() const { return Unit2::TimeLeft < 5 || Unit2::DistanceLeft < 5; }

    Program program;
    TForm2& race = *Form2;
};

void RaceTick(benchmark::State& state) {
    Race game;
    for (auto _ : state) {
        tick(game.program);
        if (game.wornOut() || game.race.Shape5.Top > game::kPassRow - 2 * kTick) {
            state.PauseTiming();
            game.newGame();
            state.ResumeTiming();
        }
    }
    checkRunning(state, game.race.Timer1);
}
BENCHMARK(RaceTick);

// The tick that finds the oncoming car passed: a new picture is read from
// its file and the car placed above the road.
void RacePass(benchmark::State& state) {
    Race game;
    for (auto _ : state) {
        state.PauseTiming();
        if (game.wornOut()) {
            game.newGame();
        }
        game.race.Shape5.Top = game::kPassRow + 1;
        state.ResumeTiming();
        tick(game.program);
    }
    checkRunning(state, game.race.Timer1);
}
BENCHMARK(RacePass);

void ArcadeTick(benchmark::State& state) {
    Program program;
    trafficOnTheRight(program);
    TForm3& arcade = *Form3;
    arcade.Show();
    program.click(Form6->Image1);
    auto newGame = [&] {
        program.click(arcade.SpeedButton2);
        arcade.MediaPlayer1.Stop();
        QCoreApplication::processEvents();
    };
    newGame();
    warmUp(program);
    for (auto _ : state) {
        tick(program);
        // Each pass speeds the traffic up: stay near the start's pace.
        if (Unit3::PassCount > 0) {
            state.PauseTiming();
            newGame();
            state.ResumeTiming();
        }
    }
    checkRunning(state, arcade.Timer1);
}
BENCHMARK(ArcadeTick);

// Ten milliseconds of output with a tune and an effect playing, through the
// engine's public face: whatever it does inside, the null output takes what
// the clock says is due.
void MixTuneAndEffect(benchmark::State& state) {
    ManualClock clock;
    auto device = std::make_unique<NullAudio>(clock);
    NullAudio& speaker = *device;
    AudioEngine engine(clock, std::move(device), app::kSoundFontPath);
    engine.loadSoundFontSoon();
    const std::unique_ptr<Voice> tune = engine.open(sourceDir() + "/sounds/music.mid");
    const std::unique_ptr<Voice> effect = engine.open(sourceDir() + "/sounds/Bum.wav");
    auto keepPlaying = [](Voice& voice) {
        if (voice.atEnd()) {
            voice.seek(0);
        }
        voice.play();
    };
    // The SoundFont may come in the background: wait until the tune is heard.
    keepPlaying(*tune);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (speaker.takePeak() == 0.0f) {
        if (std::chrono::steady_clock::now() > giveUp) {
            state.SkipWithError("the tune stays silent");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        clock.advance(kAudioPeriodMs);
        keepPlaying(*tune);
    }
    keepPlaying(*effect);
    for (auto _ : state) {
        clock.advance(kAudioPeriodMs);
        keepPlaying(*tune);
        keepPlaying(*effect);
    }
    benchmark::DoNotOptimize(speaker.takeRms());
}
BENCHMARK(MixTuneAndEffect);

// What a translated start adds before the first frame: the desktop's
// languages read, the first with words chosen and its words loaded.
void LoadTranslation(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(QLocale::system().uiLanguages());
        benchmark::DoNotOptimize(platform::chooseLanguage("", {"ja", "ja-Jpan-JP", "de-AT"}));
    }
    platform::chooseLanguage("ru");
}
BENCHMARK(LoadTranslation)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Painting is part of a tick's cost, but not a display's.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    HeadlessToolkit toolkit(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
