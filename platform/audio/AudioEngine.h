// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/audio/AudioDevice.h"
#include "platform/audio/Voice.h"
#include "platform/loader/DeviceThread.h"

#include <memory>
#include <string>

namespace platform {
class Clock;
}

namespace platform::audio {

class Mixer;
class RenderAhead;
class SoundFontSlot;

// The mixer and its one output stream. Created once per program run.
// Voices may outlive it: they then keep their position and stay silent.
class AudioEngine {
public:
    // `device` null means: open the real output, or a silent one if there is
    // none. `background`, where the SoundFont loads and the tunes' synths are
    // made, null means: the device thread (platform/loader).
    AudioEngine(Clock& clock, std::unique_ptr<AudioDevice> device, std::string soundFontPath,
                loader::Background background = nullptr);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Reads and checks the file (MIDI or wave, by content). Throws
    // SoundOpenError with the sound system's message when it can't.
    // Playing a tune asks for the SoundFont as loadSoundFontSoon() does.
    std::unique_ptr<Voice> open(const std::string& path);

    // Starts loading the SoundFont in the background; the program asks once
    // its first window is up, so that is not kept waiting. MIDI voices asked
    // to play before it is in start as soon as it is.
    void loadSoundFontSoon();

    int sampleRate() const;

    // A factor on all that is heard, from 0 (silence) to 1 (as the sounds
    // are made); it takes effect within one device buffer.
    void setGain(float gain);
    float gain() const;

private:
    // Outlives the mixer, whose tunes render on it.
    std::shared_ptr<RenderAhead> ahead_;
    std::unique_ptr<Mixer> mixer_;
    std::shared_ptr<SoundFontSlot> soundFont_;
};

} // namespace platform::audio
