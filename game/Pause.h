// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/elements/Controls.h"
#include "platform/elements/MediaPlayer.h"
#include "platform/elements/Timer.h"

#include <initializer_list>
#include <vector>

namespace game {

// A game held still: its timers off and its sounds stopped where they are,
// a sign over the road. Letting go starts again just what was running, the
// timers with fresh intervals, the sounds from where they stopped.
class Pause {
public:
    Pause(platform::Label& sign, std::initializer_list<platform::Timer*> timers,
          std::initializer_list<platform::MediaPlayer*> players);

    // The sign is the state: a paused game left through "Main menu" shows
    // it still when the player comes back.
    bool on() const { return sign_.Visible; }
    void hold();
    void release();

private:
    platform::Label& sign_;
    std::vector<platform::Timer*> timers_;
    std::vector<platform::MediaPlayer*> players_;
    std::vector<platform::Timer*> heldTimers_;
    std::vector<platform::MediaPlayer*> heldPlayers_;
};

} // namespace game
