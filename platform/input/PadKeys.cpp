// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input/PadKeys.h"

namespace platform {

namespace {

// Repeats that fell due while nothing read the pad are dropped beyond
// these: a late reading does not fire a burst of steps.
constexpr int kMostRepeatsAtOnce = 2;

int pushed(int value, int counted) {
    if (value <= -PadKeys::kStickPress) {
        return -1;
    }
    if (value >= PadKeys::kStickPress) {
        return 1;
    }
    if ((counted < 0 && value < -PadKeys::kStickRelease) ||
        (counted > 0 && value > PadKeys::kStickRelease)) {
        return counted;
    }
    return 0;
}

bool repeats(int key) {
    return key <= static_cast<int>(PadKey::Down);
}

} // namespace

void PadKeys::update(const PadState& state, std::int64_t nowMs, const Emit& emit) {
    stickX_ = pushed(state.stickX, stickX_);
    stickY_ = pushed(state.stickY, stickY_);
    const bool now[kKeys] = {
        state.left || stickX_ < 0,
        state.right || stickX_ > 0,
        state.up || stickY_ < 0,
        state.down || stickY_ > 0,
        state.a,
        state.b,
        state.start,
        state.back,
    };
    // Let go first, so a stick swung across presses after it releases.
    for (int k = 0; k < kKeys; ++k) {
        if (held_[k] && !now[k]) {
            held_[k] = false;
            if (repeating_ == k) {
                repeating_ = -1;
            }
            emit(static_cast<PadKey>(k), false, false);
        }
    }
    for (int k = 0; k < kKeys; ++k) {
        if (!held_[k] && now[k]) {
            held_[k] = true;
            if (repeats(k)) {
                repeating_ = k;
                nextRepeat_ = nowMs + repeat_.delayMs;
            }
            emit(static_cast<PadKey>(k), true, false);
        }
    }
    if (repeating_ >= 0) {
        for (int n = 0; n < kMostRepeatsAtOnce && nowMs >= nextRepeat_; ++n) {
            nextRepeat_ += repeat_.intervalMs;
            emit(static_cast<PadKey>(repeating_), true, true);
        }
        if (nowMs >= nextRepeat_) {
            nextRepeat_ = nowMs + repeat_.intervalMs;
        }
    }
}

void PadKeys::releaseAll(const Emit& emit) {
    update(PadState{}, 0, emit);
    stickX_ = 0;
    stickY_ = 0;
}

} // namespace platform
