// SPDX-License-Identifier: GPL-3.0-or-later
// exit() may come at any moment of start-up: Xlib calls it when the X
// server goes away. The threads started by then (the fonts', the sound
// system's with a SoundFont loading and a card opening) must neither abort
// the program nor touch what exit() has torn down. Each moment is tried in
// a child run of this program (a death test).
#include "Environment.h"
#include "Harness.h"
#include "ManualClock.h"
#include "app/Program.h"
#include "platform/audio/AudioEngine.h"
#include "platform/media/Fonts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Every thread start-up starts, then exit() after `delayUs` microseconds.
[[noreturn]] void startUpThenExitAfter(int delayUs) {
    platform::installFontsSoon();
    platform::installFontsSoon(ZVORTAN_FONTS_DIR);
    ManualClock clock;
    auto* audio = new platform::audio::AudioEngine(clock, nullptr, app::kSoundFontPath);
    audio->loadSoundFontSoon();
    auto effect = audio->open(sourceDir() + "/sounds/intro1.wav");
    auto tune = audio->open(sourceDir() + "/sounds/music.mid");
    effect->play();
    tune->play();
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    std::exit(0);
}

TEST(ExitMidway, exitAtAnyMomentOfStartUpEndsTheProgramCleanly) {
    // The child is a fresh run of this program, not a fork of one whose
    // toolkit has threads of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // What the threads still hold when exit() cuts them short is theirs to
    // keep: no leak report in a sanitizer build.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const EnvironmentOverride noLeakCheck(
        "ASAN_OPTIONS", ((asan ? std::string(asan) + ":" : "") + "detect_leaks=0").c_str());
    for (const int delayUs : {0, 50, 200, 1000, 3000, 10000, 30000, 100000, 300000}) {
        SCOPED_TRACE(delayUs);
        EXPECT_EXIT(startUpThenExitAfter(delayUs), ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
