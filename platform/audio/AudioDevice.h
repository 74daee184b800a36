#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class Clock;
}

namespace platform::audio {

// Every device plays float stereo at this rate; sounds are converted to it at open.
constexpr int kOutputRate = 44100;

// Where the mixer sends its output. The mixer runs on the program's one thread
// and pushes: each pump asks how much the device wants and writes that much.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    // Frames per second; fixed for the life of the device.
    virtual int sampleRate() const = 0;

    // Frames to write now to keep the output fed; 0 when it has enough.
    virtual int framesWanted() = 0;

    // `stereo` holds 2 * frames interleaved samples in [-1, 1].
    virtual void write(const float* stereo, int frames) = 0;

    // Active while something plays; inactive devices consume nothing.
    virtual void setActive(bool active) = 0;

    // Frames written but not yet heard. The mixer keeps the device active until
    // this is 0 so that going idle doesn't cut the tail of the last sound.
    virtual int framesPending() const { return 0; }
};

// Stands in for a sound card when there is none: consumes frames at the
// clock's pace, so positions advance and sounds end on time, in silence.
class SilentDevice final : public AudioDevice {
public:
    explicit SilentDevice(Clock& clock, int sampleRate = kOutputRate);

    int sampleRate() const override { return rate_; }
    int framesWanted() override;
    void write(const float*, int) override {}
    void setActive(bool active) override;

private:
    Clock& clock_;
    int rate_;
    bool active_ = false;
    std::int64_t lastMs_ = 0;
    // Frame-milliseconds not yet handed out, so the count stays exact over long runs.
    std::int64_t remainder_ = 0;
};

// The sound card through SDL, opened while active. Without one it plays on
// silently at `clock`'s pace.
std::unique_ptr<AudioDevice> openSdlDevice(Clock& clock);

} // namespace platform::audio
