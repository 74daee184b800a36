// SPDX-License-Identifier: GPL-3.0-or-later
// exit() may come at any moment of start-up: Xlib calls it when the X
// server goes away. The threads started by then (the fonts', the sound
// system's with a SoundFont loading and a card opening) must neither abort
// the program nor touch what exit() has torn down. Each moment is tried in
// a child run of this program.
#include "Harness.h"
#include "ManualClock.h"
#include "app/Program.h"
#include "platform/audio/AudioEngine.h"
#include "platform/media/Fonts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr char kDelayVariable[] = "ZVORTAN_EXIT_AFTER_US";
constexpr char kChild[] = "ExitMidway.child";

// Runs only as the child: starts every thread start-up starts, then exits
// after the given number of microseconds.
TEST(ExitMidway, child) {
    const char* delay = std::getenv(kDelayVariable);
    if (delay == nullptr) {
        GTEST_SKIP() << "run by exitAtAnyMomentOfStartUpEndsTheProgramCleanly";
    }
    platform::installFontsSoon();
    platform::installFontsSoon(ZVORTAN_FONTS_DIR);
    ManualClock clock;
    auto* audio = new platform::audio::AudioEngine(clock, nullptr, app::kSoundFontPath);
    audio->loadSoundFontSoon();
    auto effect = audio->open(sourceDir() + "/sounds/intro1.wav");
    auto tune = audio->open(sourceDir() + "/sounds/music.mid");
    effect->play();
    tune->play();
    std::this_thread::sleep_for(std::chrono::microseconds(std::atoll(delay)));
    std::exit(0);
}

TEST(ExitMidway, exitAtAnyMomentOfStartUpEndsTheProgramCleanly) {
    const std::string self = "/proc/self/exe";
    const std::string filter = std::string("--gtest_filter=") + kChild;
    for (const int delayUs : {0, 50, 200, 1000, 3000, 10000, 30000, 100000, 300000}) {
        SCOPED_TRACE(delayUs);
        const std::string variable = std::string(kDelayVariable) + "=" + std::to_string(delayUs);
        // What the threads still hold when exit() cuts them short is theirs
        // to keep: no leak report in a sanitizer build.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string noLeakCheck =
            std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string_view(*e).starts_with("ASAN_OPTIONS=")) {
                continue;
            }
            env.push_back(*e);
        }
        env.push_back(const_cast<char*>(variable.c_str()));
        env.push_back(const_cast<char*>(noLeakCheck.c_str()));
        env.push_back(nullptr);
        char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()),
                        nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

} // namespace
