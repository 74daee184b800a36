// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/audio/AudioDevice.h"
#include "platform/audio/Voice.h"
#include "platform/audio/private/Source.h"
#include "platform/base/Clock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform::audio {

class Mixer;

// The render side of a voice: owned by the mixer, touched only where it
// renders. It reports its position back through one atomic word.
struct Playback {
    explicit Playback(std::unique_ptr<Source> s) : source(std::move(s)), length(source->length()) {}

    std::unique_ptr<Source> source;
    std::int64_t length;
    std::int64_t position = 0;
    bool playing = false;
    std::uint16_t epoch = 0;
    // Links in the list of those being rendered: joining and leaving it
    // never allocates.
    Playback* previous = nullptr;
    Playback* next = nullptr;
    // The last command seen (16 bits), whether the voice has since played to
    // its end (1 bit) and its position (47 bits: at 44.1 kHz, about a
    // hundred years of frames).
    std::atomic<std::uint64_t> report{0};
};

// The program's side of a voice. Each change goes to the render side as a
// command carrying the state the voice is to be in; until the render side
// has taken it, the voice answers from that state.
class MixerVoice final : public Voice {
public:
    MixerVoice(Mixer& mixer, std::unique_ptr<Source> source);
    ~MixerVoice() override;
    MixerVoice(const MixerVoice&) = delete;
    MixerVoice& operator=(const MixerVoice&) = delete;

    void play() override;
    void stop() override;
    void seek(std::int64_t frame) override;
    bool playing() const override;
    std::int64_t position() const override;
    std::int64_t length() const override { return length_; }

private:
    friend class Mixer;

    // Takes in what the render side has reported since the last command.
    void sync() const;

    Mixer* mixer_;          // null once the engine is gone
    Playback* playback_;    // owned by the mixer; null once the engine is gone
    bool prepared_ = false; // the source has been prepared
    std::int64_t length_;
    std::uint16_t epoch_ = 0;
    mutable std::int64_t position_ = 0;
    mutable bool playing_ = false;
};

// Sums the playing voices for the device, in the device's own time: the
// program hands it commands through a lock-free queue and reads positions
// back from atomics. The device runs only while something plays. Rendering
// never allocates, locks or frees: a dropped voice is unlinked there and
// deleted here, once its report shows the render side has let it go.
class Mixer final : public Renderer {
public:
    Mixer(Clock& clock, std::unique_ptr<AudioDevice> device);
    // Voices still alive turn inert: they keep their position and never sound.
    ~Mixer() override;
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int sampleRate() const;

    // The player's volume, a factor on everything heard from the next
    // rendered block on, the sounds already playing included.
    void setGain(float gain) { gain_.store(gain, std::memory_order_relaxed); }
    float gain() const { return gain_.load(std::memory_order_relaxed); }

    // Render side.
    void render(float* stereo, int frames) override;
    void renderLive(float* stereo, int frames) override;

private:
    friend class MixerVoice;

    struct Command {
        enum class Kind : std::uint8_t { Play, Stop, Seek, Drop };
        Kind kind = Kind::Play;
        Playback* playback = nullptr;
        std::uint16_t epoch = 0;
        std::int64_t position = 0;
    };

    // One producer (the program), one consumer (the render side).
    class CommandQueue {
    public:
        bool push(const Command& command);
        bool pop(Command& command);

    private:
        static constexpr std::size_t kCapacity = 256;
        std::array<Command, kCapacity> slots_{};
        std::atomic<std::size_t> head_{0}; // next to pop
        std::atomic<std::size_t> tail_{0}; // next to push
    };

    // Program side.
    void attach(MixerVoice* voice);
    void detach(MixerVoice* voice);
    void post(const Command& command);
    void wake();
    void catchUp();
    void service();
    void idleIfDrained();
    void buryDropped(bool renderSideIsOurs);
    void watch();

    // Render side.
    void apply(const Command& command);
    void applyPending();
    void add(Playback* playback);
    void remove(Playback* playback);
    static void report(Playback& playback);

    Clock& clock_;
    std::unique_ptr<AudioDevice> device_;
    std::vector<MixerVoice*> voices_; // every live voice of this engine
    bool running_ = false;            // the device is started
    std::optional<TimerId> timer_;    // set while running_
    int timerPeriodMs_ = 0;           // of timer_
    CommandQueue commands_;
    // Dropped voices the render side may still hold, with their last epoch.
    std::vector<std::pair<Playback*, std::uint16_t>> dropped_;

    Playback* playing_ = nullptr;    // render side: first of those being rendered
    bool live_ = false;              // render side: on a card's thread
    std::vector<float> voiceBuffer_; // render side, sized once
    // Frames rendered with nothing playing since the last sound.
    std::atomic<std::int64_t> silentFrames_{0};
    std::atomic<float> gain_{1.0f};
};

} // namespace platform::audio
