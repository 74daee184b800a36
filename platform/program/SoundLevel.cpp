// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/SoundLevel.h"

#include "platform/audio/AudioEngine.h"
#include "platform/base/Translation.h"
#include "platform/program/Preferences.h"
#include "platform/program/Screens.h"
#include "platform/store/Settings.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace platform {

namespace {

// Each step down from the top level takes this much off (dB): ten levels,
// nine steps spanning 36 dB from as the sounds are made down to a murmur,
// then silence.
constexpr float kDecibelsPerStep = 4.0f;

constexpr Text kVolumeCaption = mark("Notice/volume", "Громкость: %1");
constexpr Text kMutedCaption = mark("Notice/muted", "Звук выключен");

} // namespace

SoundLevel::~SoundLevel() {
    hideLevel();
}

float SoundLevel::gainFor(int volume) {
    if (volume <= 0) {
        return 0.0f;
    }
    const int below = Settings::kMaxVolume - std::min(volume, Settings::kMaxVolume);
    return std::pow(10.0f, -kDecibelsPerStep * float(below) / 20.0f);
}

void SoundLevel::restore(int volume, bool muted) {
    volume_ = volume;
    muted_ = muted;
    applyGain();
}

void SoundLevel::setVolume(int volume) {
    set(volume, muted_);
}

void SoundLevel::setMuted(bool muted) {
    set(volume_, muted);
}

void SoundLevel::set(int volume, bool muted) {
    volume = std::clamp(volume, 0, Settings::kMaxVolume);
    if (volume == volume_ && muted == muted_) {
        return;
    }
    volume_ = volume;
    muted_ = muted;
    applyGain();
    kept_.keepSound(volume, muted);
}

void SoundLevel::applyGain() {
    audio_.setGain(muted_ ? 0.0f : gainFor(volume_));
}

void SoundLevel::soundKey(SoundKey key, TForm& from) {
    if (key == SoundKey::Mute) {
        setMuted(!muted_);
    } else {
        // A player who asks for a level wants to hear it.
        set(volume_ + (key == SoundKey::Louder ? 1 : -1), false);
    }
    showLevel(from);
}

void SoundLevel::showLevel(TForm& from) {
    TForm* front = screens_.front(&from);
    if (levelShownOn_ && levelShownOn_ != front) {
        screens_.viewOf(*levelShownOn_).hideNotice();
    }
    levelShownOn_ = front;
    screens_.viewOf(*front).showNotice(muted_ ? tr(kMutedCaption)
                                              : tr(kVolumeCaption, std::to_string(volume_)));
    // Each key shows the level for the full time again.
    if (levelTimer_) {
        clock_.stop(*levelTimer_);
    }
    levelTimer_ = clock_.start(kLevelShownMs, [this] { hideLevel(); });
}

void SoundLevel::hideLevel() {
    if (levelTimer_) {
        clock_.stop(*std::exchange(levelTimer_, std::nullopt));
    }
    if (levelShownOn_) {
        screens_.viewOf(*std::exchange(levelShownOn_, nullptr)).hideNotice();
    }
}

} // namespace platform
