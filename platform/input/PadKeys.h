// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// What one gamepad shows at a moment, as the game reads it.
struct PadState {
    bool left = false, right = false, up = false, down = false; // the d-pad
    // The left stick, -32768 to 32767 each way, y growing downwards.
    int stickX = 0, stickY = 0;
    bool a = false, b = false, start = false, back = false;
};

// The keyboard keys a pad stands in for.
enum class PadKey { Left, Right, Up, Down, Enter, Escape, Pause, KeyCard };

// How a held direction repeats, as a held key does (milliseconds).
struct PadRepeat {
    int delayMs;
    int intervalMs;
};

// Turns one pad's states, read one after another, into key presses and
// releases. The stick counts once it is pushed past half way and until it
// comes back under a third: a stick resting near the line does not flicker.
// Only the direction pressed last repeats, as on a keyboard; the buttons
// never do.
class PadKeys {
public:
    // `down` false is the key's release.
    using Emit = std::function<void(PadKey key, bool down, bool autoRepeat)>;

    static constexpr int kStickPress = 16384;
    static constexpr int kStickRelease = 10923;

    explicit PadKeys(PadRepeat repeat) : repeat_(repeat) {}

    void update(const PadState& state, std::int64_t nowMs, const Emit& emit);
    // The pad went away: whatever it held is let go.
    void releaseAll(const Emit& emit);

private:
    static constexpr int kKeys = 8;

    PadRepeat repeat_;
    bool held_[kKeys] = {};
    int stickX_ = 0; // -1, 0 or 1: the way the stick counts as pushed
    int stickY_ = 0;
    int repeating_ = -1;
    std::int64_t nextRepeat_ = 0;
};

} // namespace platform
