// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/loader/Libraries.h"
#include "platform/loader/SoundMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <string>

namespace {

using platform::loader::FluidSynthLibrary;
using platform::loader::SdlLibrary;

// A library that is not there, or is there without the functions asked for,
// gives nothing rather than a table with holes in it.
TEST(AudioLibraries, openOnlyWhenEveryFunctionIsThere) {
    struct Case {
        const char* soname;
        bool fluidSynth;
        bool sdl;
    };
    const Case cases[] = {
        {"libzvortan-no-such-library.so.0", false, false},
        {"libsndfile.so.1", false, false},
        // Looked up through what it brought in, and FluidSynth brings SDL.
        {"libfluidsynth.so.3", true, true},
        {"libSDL2-2.0.so.0", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname);
        EXPECT_EQ(FluidSynthLibrary::open(c.soname).has_value(), c.fluidSynth);
        EXPECT_EQ(SdlLibrary::open(c.soname).has_value(), c.sdl);
    }
}

TEST(AudioLibraries, theInstalledOnesOpenAndWork) {
    const FluidSynthLibrary* fs = platform::loader::fluidSynthLibrary();
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->fluid_is_soundfont("/usr/share/sounds/sf2/TimGM6mb.sf2"), 1);
    EXPECT_NE(platform::loader::sdlLibrary(), nullptr);
}

// ALSA's messages, as SDL's opens with no card would bring them: of two
// failed opens, each with its line, only the run's first line is printed.
// (Nothing else in the tests reaches ALSA: their SDL plays to no card.)
TEST(AudioLibraries, alsaIsHeardOnceARun) {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) {
        GTEST_SKIP() << "no ALSA on this system";
    }
    using Open = int (*)(void** pcm, const char* name, int stream, int mode);
    const auto open = reinterpret_cast<Open>(dlsym(alsa, "snd_pcm_open"));
    ASSERT_NE(open, nullptr);
    platform::loader::quietSoundLibraries();
    testing::internal::CaptureStderr();
    void* pcm = nullptr;
    EXPECT_LT(open(&pcm, "zvortan_no_such_device", 0, 0), 0);
    EXPECT_LT(open(&pcm, "zvortan_no_such_device", 0, 0), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("ALSA lib "), std::string::npos) << said;
    EXPECT_NE(said.find("zvortan_no_such_device"), std::string::npos) << said;
    dlclose(alsa);
}

} // namespace
