// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Pause.h"

namespace game {

// Keeps two lists of what hold() switched off, which release() switches on again and empties. The
// elements are held by reference and pointer, so they must outlive this object.
Pause::Pause(platform::Label& sign, std::initializer_list<platform::Timer*> timers,
             std::initializer_list<platform::MediaPlayer*> players)
    : sign_(sign), timers_(timers), players_(players) {}

void Pause::hold() {
    // A second hold would find everything off already and, by clearing the lists, lose what
    // release() has to start.
    if (on()) {
        return;
    }
    heldTimers_.clear();
    heldPlayers_.clear();
    for (platform::Timer* timer : timers_) {
        if (timer->Enabled) {
            heldTimers_.push_back(timer);
            timer->Enabled = false;
        }
    }
    for (platform::MediaPlayer* player : players_) {
        if (player->Playing()) {
            heldPlayers_.push_back(player);
            player->Stop();
        }
    }
    sign_.Visible = true;
}

void Pause::release() {
    if (!on()) {
        return;
    }
    sign_.Visible = false;
    for (platform::Timer* timer : heldTimers_) {
        timer->Enabled = true;
    }
    for (platform::MediaPlayer* player : heldPlayers_) {
        player->Play();
    }
    heldTimers_.clear();
    heldPlayers_.clear();
}

} // namespace game
