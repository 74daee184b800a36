// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/loader/Libraries.h"

#include <gtest/gtest.h>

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

} // namespace
