// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Clock;
}

namespace platform::audio {

// Every device plays float stereo at this rate; sounds are converted to it at open.
constexpr int kOutputRate = 44100;

// What a device pulls its sound from.
class Renderer {
public:
    virtual ~Renderer() = default;
    // Overwrites `frames` interleaved stereo frames with samples in [-1, 1].
    virtual void render(float* stereo, int frames) = 0;
    // The same, on a sound card's own thread, where nothing may wait.
    virtual void renderLive(float* stereo, int frames) { render(stereo, frames); }
};

// Where the mixer's sound goes. The device pulls: it calls the renderer for
// each buffer it needs, on whatever thread it plays on, between start() and
// stop().
class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    // Frames per second; fixed for the life of the device.
    virtual int sampleRate() const = 0;

    virtual void start(Renderer& renderer) = 0;
    // Once this returns, render() is not running and is not called again.
    virtual void stop() = 0;

    // A device paced by the program's clock pulls what has fallen due since
    // its last pull, here on the caller's thread; one with its own thread
    // does nothing.
    virtual void catchUp() {}

    // A sound starts while the device is already running.
    virtual void soundStarted() {}

    // How often, while it plays, the mixer looks in: a paced device pulls
    // then, a real one only has its finished sounds noticed. It may change
    // after a catchUp().
    virtual int servicePeriodMs() const = 0;

    // Frames handed to the device but not yet heard when render() returns;
    // the mixer lets that much silence follow the last sound before stopping.
    virtual int latencyFrames() const { return 0; }
};

// Stands in for a sound card when there is none: pulls the mixer at the
// clock's pace whenever it is asked to catch up, so positions advance and
// sounds end on time, in silence.
class SilentDevice : public AudioDevice {
public:
    explicit SilentDevice(Clock& clock, int sampleRate = kOutputRate);

    int sampleRate() const override { return rate_; }
    void start(Renderer& renderer) override;
    // As start(), but owing the renderer what has fallen due since `ms`.
    void startFrom(Renderer& renderer, std::int64_t ms);
    void stop() override { renderer_ = nullptr; }
    void catchUp() override;
    int servicePeriodMs() const override;

    bool running() const { return renderer_ != nullptr; }

protected:
    // What a card would have played.
    virtual void heard(const float* /*stereo*/, int /*frames*/) {}

private:
    Clock& clock_;
    int rate_;
    Renderer* renderer_ = nullptr;
    std::int64_t lastMs_ = 0;
    // Frame-milliseconds not yet handed out, so the count stays exact over long runs.
    std::int64_t remainder_ = 0;
    std::vector<float> buffer_;
};

// The sound card through SDL, open only between start() and stop(). The
// device thread opens and closes it; until it is open, and whenever
// it fails, stalls or loses its server, the mixer plays on silently at
// `clock`'s pace while a new card is asked for: less and less often, and at
// once at a sound started or a card or sound server that appears.
std::unique_ptr<AudioDevice> openSdlDevice(Clock& clock);

} // namespace platform::audio
