// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/Sound.h"

#include <memory>
#include <string>

namespace platform {

class Clock;
class Dispatcher;
class Random;

// What the elements and the screens need from the program around them, and
// no more: they never see the program, its screens or their windows.
class Services {
public:
    virtual Clock& clock() const = 0;
    // Every click, key, tick and close reaches its handler through it.
    virtual Dispatcher& dispatcher() = 0;
    virtual Random& random() = 0;
    // Reads and checks a sound file (MIDI or wave, by content). Throws
    // SoundOpenError with the sound system's message when it can't.
    virtual std::unique_ptr<Sound> openSound(const std::string& path) = 0;
    // A path under the folder that holds the graphics and sounds.
    virtual std::string dataPath(const std::string& relative) const = 0;
    // Ends the run with status 0, whatever is on screen; no handler runs after it.
    virtual void Terminate() = 0;

protected:
    ~Services() = default;
};

} // namespace platform
