// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace platform::loader {

// Runs a slow job away from the program's thread and returns at once.
using Background = std::function<void(std::function<void()> job)>;

// The one thread that talks to the devices' libraries, for the sound and the
// pads alike: every SDL init, open, close and quit (the sound card's and the
// gamepads' set-up), and every FluidSynth set-up (new settings list SDL's
// devices) runs here, one job after another. A sound server may stall inside
// any of them; the program only ever posts, so it never waits with it.
//
// Started by the first job and never joined: at exit a job stuck in a
// stalled server is left for the operating system to end. It touches only
// what exit() leaves alone (heap objects that are never freed, libraries
// that stay loaded), so it is safe at any moment of the program's end.
// Between jobs it sleeps on a condition variable and costs nothing.
void postToDeviceThread(std::function<void()> job);

// postToDeviceThread as a Background.
Background deviceThread();

} // namespace platform::loader
