// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {
class Application;
class ErrorReporter;
} // namespace platform

namespace app {

// The General MIDI SoundFont the music is played with.
constexpr const char* kSoundFontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Removes what a copy of the game killed in the middle of a write left beside
// the kept files, then creates the nine screens in their fixed order, the
// intro first as the main screen. When a sound file can't be opened, or
// anything else fails, the fatal report has been shown and the program must
// end with status 1: returns false.
bool createScreens(platform::Application& app, platform::ErrorReporter& reporter);

} // namespace app
