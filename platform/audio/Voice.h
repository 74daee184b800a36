// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace platform::audio {

// One sound file bound to one voice of the mixer: what the rest of the
// program plays through. Positions are in frames of the output rate; the
// voice stops itself when it has played to its end and then stays there.
class Voice {
public:
    virtual ~Voice() = default;
    virtual void play() = 0; // from the current position; nothing if playing or at end
    virtual void stop() = 0; // halts, keeps the position
    virtual void seek(std::int64_t frame) = 0; // does not change playing/stopped
    virtual bool playing() const = 0;
    virtual std::int64_t position() const = 0;
    virtual std::int64_t length() const = 0;
    bool atEnd() const { return position() >= length(); }
};

} // namespace platform::audio
