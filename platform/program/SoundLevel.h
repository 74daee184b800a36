// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/Clock.h"
#include "platform/input/KeyMap.h"

#include <optional>

namespace platform {

class Preferences;
class Screens;
class TForm;
namespace audio {
class AudioEngine;
}

// How long the sound level stays shown after a sound key (ms).
constexpr int kLevelShownMs = 1000;

// How loud everything is, in tenths from 0 to 10, and whether sound is off
// altogether (the level stays as it was). Both are remembered in the settings
// file; the keys that change them work on every screen, and show the new
// level for a moment over the screen in front.
class SoundLevel {
public:
    SoundLevel(Clock& clock, audio::AudioEngine& audio, Screens& screens, Preferences& kept)
        : clock_(clock), audio_(audio), screens_(screens), kept_(kept) {}
    ~SoundLevel();
    SoundLevel(const SoundLevel&) = delete;
    SoundLevel& operator=(const SoundLevel&) = delete;

    int volume() const { return volume_; }
    bool muted() const { return muted_; }
    void setVolume(int volume);
    void setMuted(bool muted);
    // What the keys for these do; `from` is the screen that took the key.
    void soundKey(SoundKey key, TForm& from);
    // The screen the level shows on now, if any.
    TForm* levelShownOn() const { return levelShownOn_; }
    // As the settings file has them, before the first sound: nothing is written.
    void restore(int volume, bool muted);
    // Takes the level off the screen at once.
    void hideLevel();

    // The factor on every sample for a volume in tenths: equal steps in
    // decibels, as the ear hears steps as equal; 0 is silence.
    static float gainFor(int volume);

private:
    void set(int volume, bool muted);
    void applyGain();
    void showLevel(TForm& from);

    Clock& clock_;
    audio::AudioEngine& audio_;
    Screens& screens_;
    Preferences& kept_;
    int volume_ = 10;
    bool muted_ = false;
    TForm* levelShownOn_ = nullptr;
    // Runs only while the level is shown.
    std::optional<TimerId> levelTimer_;
};

} // namespace platform
