#pragma once

#include "platform/Clock.h"
#include "platform/audio/AudioEngine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform::audio {

// What a voice plays: decoded samples or a synthesised tune. The voice keeps
// the position; the source only follows it.
class Source {
public:
    virtual ~Source() = default;

    // In frames of the output rate.
    virtual std::int64_t length() const = 0;

    // False while the source can't start yet (the SoundFont is still loading);
    // the voice then waits at its position.
    virtual bool ready() const { return true; }

    // Overwrites `frames` stereo frames, continuing where the last render or
    // moveTo() left off. The voice never asks for frames past length().
    virtual void render(float* stereo, int frames) = 0;

    virtual void moveTo(std::int64_t frame) = 0;

    // The voice stopped or reached its end: nothing from before may sound
    // when it plays again.
    virtual void halt() {}
};

class Mixer;

class MixerVoice final : public Voice {
public:
    MixerVoice(Mixer& mixer, std::unique_ptr<Source> source);
    ~MixerVoice() override;
    MixerVoice(const MixerVoice&) = delete;
    MixerVoice& operator=(const MixerVoice&) = delete;

    void play() override;
    void stop() override;
    void seek(std::int64_t frame) override;
    bool playing() const override { return playing_; }
    std::int64_t position() const override { return position_; }
    std::int64_t length() const override { return length_; }

private:
    friend class Mixer;

    // Mixer side: writes up to `frames` frames and returns how many; fewer at
    // the end (then the voice has stopped itself), none while not ready.
    int render(float* stereo, int frames);

    Mixer* mixer_; // null once the engine is gone
    std::unique_ptr<Source> source_;
    std::int64_t length_;
    std::int64_t position_ = 0;
    bool playing_ = false;
};

// Sums the playing voices into the device. It pumps on a clock timer only
// while something plays, so an idle game costs no audio work at all.
class Mixer {
public:
    Mixer(Clock& clock, std::unique_ptr<AudioDevice> device);
    // Voices still alive turn inert: they keep their position and never sound.
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int sampleRate() const;

private:
    friend class MixerVoice;

    void attach(MixerVoice* voice);
    void detach(MixerVoice* voice);
    void start(MixerVoice* voice);
    void halt(MixerVoice* voice);
    // Brings every playing voice up to the device's present before a change,
    // so a voice starts, stops or jumps exactly when asked.
    void catchUp();

    void pump();
    void mix(int frames);
    void idleIfDrained();
    void removePlaying(MixerVoice* voice);

    Clock& clock_;
    std::unique_ptr<AudioDevice> device_;
    std::vector<MixerVoice*> voices_;  // every live voice of this engine
    std::vector<MixerVoice*> playing_; // those being rendered
    std::optional<TimerId> timer_;     // set while the device is active
    std::vector<float> mixBuffer_;
    std::vector<float> voiceBuffer_;
};

} // namespace platform::audio
