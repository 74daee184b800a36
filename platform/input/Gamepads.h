// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/input/PadKeys.h"

#include <functional>
#include <memory>

namespace platform {

class Clock;

// Gamepads through SDL's game-controller layer, as keys: the d-pad and the
// left stick are the arrow keys, A is Enter, B is Escape and Start is P (the
// key map says). Each press is sent on as the keyboard's key, and goes where
// that key would.
//
// Idle when idle: with no pad open nothing runs but a watch on /dev/input.
// A change there has SDL look for pads for a short while; while a pad is
// open it is read about sixty times a second. Without SDL or its
// controller support the game simply has no pads, and says nothing.
class Gamepads {
public:
    using Job = std::function<void()>;
    using Runner = std::function<void(Job)>;
    // A toolkit key pressed (`down`) or let go.
    using Send = std::function<void(int qtKey, bool down, bool autoRepeat)>;

    // Reads a pad this often while one is open, or while looking for one (ms).
    static constexpr int kReadMs = 16;
    // How long a change under /dev/input has SDL look: udev names a new pad
    // a little after its device node appears (ms).
    static constexpr int kLookMs = 3000;

    // `setUp` runs SDL's set-up off this thread, on the device
    // thread that makes every SDL init; `back` brings the outcome back to
    // this thread. Both default to the real ones.
    Gamepads(Clock& clock, Send send, Runner setUp = {}, Runner back = {});
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // Sets SDL's controllers up in the background and starts the watch.
    void start();
    // Something under /dev/input changed: a pad may have come or gone.
    void devicesChanged();

    // SDL's controllers are up.
    bool ready() const;
    int openPads() const;
    // Reading the pads, or looking for one, on the clock.
    bool reading() const;
    // The desktop's key repeat, which a held direction follows.
    PadRepeat repeat() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace platform
