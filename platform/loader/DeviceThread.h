// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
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

// Changes when a way to a sound card appears or goes: a card added under
// /dev/snd, a sound server started (its socket made anew). A few stat()s,
// cheap enough to ask at every look while something plays without a card;
// asking costs nothing of the sound system itself, which stays shut.
std::uint64_t soundOutletsStamp();

} // namespace platform::loader
