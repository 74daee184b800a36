// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace platform {

// One sound file opened to be played, as the elements play it: the program
// makes it a voice of its mixer. Times are in milliseconds; a sound stops
// itself at its end and then stays there.
class Sound {
public:
    virtual ~Sound() = default;
    virtual void play() = 0; // from the current position; nothing at end; a playing one asks for a
                             // lost card again
    virtual void stop() = 0; // halts, keeps the position
    virtual void rewind() = 0; // back to the start; does not change playing/stopped
    virtual bool playing() const = 0;
    virtual bool atEnd() const = 0;
    virtual std::int64_t positionMs() const = 0;
    virtual std::int64_t lengthMs() const = 0;
};

} // namespace platform
