// SPDX-License-Identifier: GPL-3.0-or-later
// The sound card's thread, the SoundFont's worker and the render-ahead thread.

#include "AudioEngineFixture.h"
#include "Environment.h"

#include <chrono>
#include <thread>

using namespace audiotest;

namespace {

using AudioThreads = AudioEngineFixture;

// For what a real device does in its own time; generous, since the machine
// may be busy.
bool waitUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Threads of this process whose names start with `prefix`.
int threadsNamed(const std::string& prefix) {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name.starts_with(prefix) ? 1 : 0;
    }
    return count;
}

// Whether the thread named `name` sleeps, and how often it has slept so far.
struct ThreadRest {
    bool sleeping = false;
    long switches = -1;
};
ThreadRest threadRest(const std::string& name) {
    ThreadRest rest;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line != name) {
            continue;
        }
        std::ifstream status(task.path() / "status");
        while (std::getline(status, line)) {
            if (line.starts_with("State:")) {
                rest.sleeping = line.find("S (sleeping)") != std::string::npos;
            } else if (line.starts_with("voluntary_ctxt_switches:")) {
                rest.switches = std::stol(line.substr(line.find(':') + 1));
            }
        }
    }
    return rest;
}

constexpr char kSdlAudioThread[] = "SDLAudio";

// The card pulls the sound in its own time, whatever the clock says; and
// since even paused SDL's thread wakes dozens of times a second, there is no
// such thread while nothing plays.
TEST_F(AudioThreads, sdlPlaysInItsOwnTimeAndOnlyWhileSomethingPlays) {
    const EnvironmentOverride driver("SDL_AUDIODRIVER", "dummy");
    engine_ = std::make_unique<AudioEngine>(clock_, nullptr, kSoundFont);
    EXPECT_EQ(engine_->sampleRate(), kRate);
    Voice& longOne = open(writeFlatWave("long.wav", 20 * kRate, 0.1f, 0.1f));
    Voice& shortOne = open(writeFlatWave("short.wav", kRate / 5, 0.1f, 0.1f));
    EXPECT_EQ(threadsNamed(kSdlAudioThread), 0);

    longOne.play();
    // SDL's thread names itself once it runs.
    EXPECT_TRUE(waitUntil([&] { return threadsNamed(kSdlAudioThread) == 1; }));
    // The mixer hands itself to the card at its next look; from then on the
    // card plays ahead of this slow clock.
    EXPECT_TRUE(waitUntil([&] {
        clock_.advance(1);
        return longOne.position() > framesIn(clock_.now()) + kRate / 10;
    }));
    clock_.advance(10000);
    EXPECT_TRUE(waitUntil([&] { return longOne.position() > 0; }));
    EXPECT_LT(longOne.position(), 10 * kRate);
    longOne.stop();
    const std::int64_t stoppedAt = longOne.position();
    // What the card still holds plays out before it closes.
    EXPECT_TRUE(waitUntil([&] {
        clock_.advance(10);
        return threadsNamed(kSdlAudioThread) == 0;
    }));
    EXPECT_EQ(longOne.position(), stoppedAt);
    EXPECT_EQ(clock_.running(), 0u);

    // Brought back for the next sound, which ends on its own (the slow
    // clock only lets the mixer look in).
    shortOne.play();
    EXPECT_TRUE(waitUntil([&] {
        clock_.advance(1);
        return !shortOne.playing();
    }));
    EXPECT_EQ(shortOne.position(), shortOne.length());
    EXPECT_TRUE(waitUntil([&] {
        clock_.advance(10);
        return threadsNamed(kSdlAudioThread) == 0;
    }));
    EXPECT_EQ(clock_.running(), 0u);
}

// A tune asked for at start-up loads without holding up the program.
TEST_F(AudioThreads, soundFontLoadsOnAWorkerAndTheTuneWaitsForIt) {
    engine_ = std::make_unique<AudioEngine>(clock_, std::make_unique<RecordingDevice>(clock_),
                                            kSoundFont);
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 4)));
    tune.play();
    EXPECT_TRUE(waitUntil([&] {
        clock_.advance(10);
        return tune.position() > 0;
    }));
    EXPECT_TRUE(tune.playing());
}

TEST_F(AudioThreads, playsOnSilentlyWithoutASoundCard) {
    const EnvironmentOverride driver("SDL_AUDIODRIVER", "no-such-driver");
    engine_ = std::make_unique<AudioEngine>(clock_, nullptr, kSoundFont);
    Voice& effect = open(writeFlatWave("hum.wav", 2 * kRate, 0.1f, 0.1f));
    effect.play();
    clock_.advance(1000);
    EXPECT_EQ(effect.position(), kRate);
}

// Tunes render ahead on a thread of the audio layer, which sleeps once
// every tune's ring is full: a stopped tune costs no wakeups.
TEST_F(AudioThreads, tunesRenderAheadOnAThreadThatSleepsAtRest) {
    makeEngine();
    loadSoundFont();
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 8)));
    tune.play();
    EXPECT_GT(peakOver(300), kAudible);
    tune.stop();
    ThreadRest rest;
    ASSERT_TRUE(waitUntil([&] {
        rest = threadRest("zvortan-ahead");
        return rest.sleeping;
    }));
    clock_.advance(10000);
    const ThreadRest later = threadRest("zvortan-ahead");
    EXPECT_TRUE(later.sleeping);
    EXPECT_EQ(later.switches, rest.switches);
}

} // namespace
