#pragma once

#include "platform/audio/AudioDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class Clock;
}

namespace platform::audio {

class Mixer;

// One sound file bound to one voice of the mixer. Positions are in frames
// of the output rate; the voice stops itself when it has played to its end
// and then stays there.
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

// Runs a slow job away from the program's thread and returns at once.
using Background = std::function<void(std::function<void()> job)>;

// The mixer and its one output stream. Created once per program run.
// Voices may outlive it: they then keep their position and stay silent.
class AudioEngine {
public:
    // `device` null means: open the real output, or a silent one if there is
    // none. `background` null means: a worker thread of the engine's own.
    AudioEngine(Clock& clock, std::unique_ptr<AudioDevice> device, std::string soundFontPath,
                Background background = nullptr);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Reads and checks the file (MIDI or wave, by content). Throws
    // SoundOpenError with the sound system's message when it can't.
    // Playing a tune asks for the SoundFont as loadSoundFontSoon() does.
    std::unique_ptr<Voice> open(const std::string& path);

    // Starts loading the SoundFont in the background, so the first window
    // is not kept waiting; MIDI voices asked to play before it is in start
    // as soon as it is.
    void loadSoundFontSoon();

    int sampleRate() const;

private:
    class SoundFontLoader;

    std::unique_ptr<Mixer> mixer_;
    std::unique_ptr<SoundFontLoader> soundFont_;
};

} // namespace platform::audio
