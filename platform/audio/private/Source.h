// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace platform::audio {

// What a voice plays: decoded samples or a synthesised tune. The voice keeps
// the position; the source only follows it. Apart from prepare(), a source is
// used only where the mixer renders: on a card's thread (`live`), which must
// never allocate, lock or wait; off it, render() may wait (see render()).
class Source {
public:
    virtual ~Source() = default;

    // In frames of the output rate.
    virtual std::int64_t length() const = 0;

    // Called on the program's thread before the source first plays: loads,
    // or asks for, what only playing needs.
    virtual void prepare() {}

    // False while the source can't start yet (its synth is still being
    // made; `live`, on a card's thread, while its first frames are still
    // being rendered ahead); the voice then waits at its position.
    virtual bool ready(bool /*live*/) const { return true; }

    // Overwrites `frames` stereo frames, continuing where the last render or
    // moveTo() left off. The voice never asks for frames past length().
    // `live`: on a card's thread, which must not wait for anything; off it,
    // a source may wait for what is rendered ahead, so that the clock-paced
    // output is the same on every run.
    virtual void render(float* stereo, int frames, bool live) = 0;

    virtual void moveTo(std::int64_t frame) = 0;

    // The voice stopped or reached its end: nothing from before may sound
    // when it plays again.
    virtual void halt() {}
};

} // namespace platform::audio
