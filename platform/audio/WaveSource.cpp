// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/private/Sources.h"
#include "platform/base/Errors.h"
#include "platform/base/Limits.h"

#include <algorithm>
#include <cmath>
#include <sndfile.h>
#include <string>
#include <vector>

namespace platform::audio {

namespace {

constexpr int kChannels = 2;
constexpr sf_count_t kReadBlockFrames = 4096;

// Frames at `toRate` that `frames` at `fromRate` become.
std::int64_t framesAt(std::int64_t frames, int fromRate, int toRate) {
    return static_cast<std::int64_t>(std::llround(static_cast<double>(frames) * toRate / fromRate));
}

std::vector<float> decode(const std::string& path, int outputRate);

class WaveSource final : public Source {
public:
    WaveSource(std::string path, std::int64_t length, int outputRate)
        : path_(std::move(path)), length_(length), rate_(outputRate) {}

    std::int64_t length() const override { return length_; }

    void prepare() override {
        if (!decoded_) {
            samples_ = decode(path_, rate_);
            // The header promised length_ frames: a file that holds fewer
            // ends in silence, one that holds more is cut there.
            samples_.resize(static_cast<std::size_t>(length_ * kChannels), 0.0f);
            // Only now: a decode that threw (out of memory) is tried again at
            // the next play, and never leaves the render side short of frames.
            decoded_ = true;
        }
    }

    void render(float* stereo, int frames, bool /*live*/) override {
        const auto first = samples_.begin() + static_cast<std::ptrdiff_t>(cursor_ * kChannels);
        std::copy_n(first, frames * kChannels, stereo);
        cursor_ += frames;
    }

    void moveTo(std::int64_t frame) override { cursor_ = frame; }

private:
    std::string path_;
    std::int64_t length_;
    int rate_;
    bool decoded_ = false;
    std::vector<float> samples_; // decoded at the first prepare()
    std::int64_t cursor_ = 0;
};

class SndFile {
public:
    explicit SndFile(const std::string& path) : file_(sf_open(path.c_str(), SFM_READ, &info_)) {
        if (file_ == nullptr) {
            throw SoundOpenError(sf_strerror(nullptr));
        }
    }
    ~SndFile() { sf_close(file_); }
    SndFile(const SndFile&) = delete;
    SndFile& operator=(const SndFile&) = delete;

    const SF_INFO& info() const { return info_; }
    SNDFILE* get() const { return file_; }

private:
    SF_INFO info_{};
    SNDFILE* file_;
};

// Whatever the file's channel count, the first two become left and right;
// mono plays on both.
std::vector<float> readStereo(SndFile& file) {
    const int channels = file.info().channels;
    std::vector<float> block(static_cast<std::size_t>(kReadBlockFrames * channels));
    std::vector<float> stereo;
    stereo.reserve(static_cast<std::size_t>(std::max<sf_count_t>(file.info().frames, 0)) *
                   kChannels);
    // A file shorter than its header says gives what it has.
    while (true) {
        const sf_count_t got = sf_readf_float(file.get(), block.data(), kReadBlockFrames);
        if (got <= 0) {
            break;
        }
        for (sf_count_t f = 0; f < got; ++f) {
            const float* frame = block.data() + f * channels;
            stereo.push_back(frame[0]);
            stereo.push_back(channels > 1 ? frame[1] : frame[0]);
        }
    }
    return stereo;
}

// Linear interpolation: good enough for short effects, and cheap at open.
std::vector<float> resample(std::vector<float> in, int fromRate, int toRate) {
    const auto inFrames = static_cast<std::int64_t>(in.size() / kChannels);
    if (fromRate == toRate || inFrames == 0) {
        return in;
    }
    const auto outFrames = framesAt(inFrames, fromRate, toRate);
    std::vector<float> out(static_cast<std::size_t>(outFrames * kChannels));
    const double step = static_cast<double>(fromRate) / toRate;
    for (std::int64_t i = 0; i < outFrames; ++i) {
        const double at = static_cast<double>(i) * step;
        const auto left = std::min(static_cast<std::int64_t>(at), inFrames - 1);
        const auto right = std::min(left + 1, inFrames - 1);
        const auto frac = static_cast<float>(at - static_cast<double>(left));
        for (int c = 0; c < kChannels; ++c) {
            const float a = in[static_cast<std::size_t>(left * kChannels + c)];
            const float b = in[static_cast<std::size_t>(right * kChannels + c)];
            out[static_cast<std::size_t>(i * kChannels + c)] = a + (b - a) * frac;
        }
    }
    return out;
}

// Judged on the header alone, before a single frame is decoded: what it
// declares fixes what decoding will cost, whenever that happens.
void checkLimits(const SF_INFO& info) {
    if (info.channels < 1 || info.samplerate < 1) {
        throw SoundOpenError(sf_error_number(SF_ERR_MALFORMED_FILE));
    }
    if (info.channels > limits::kMaxWaveChannels) {
        throw SoundOpenError("Too many channels specified.");
    }
    if (info.samplerate < limits::kMinWaveRate || info.samplerate > limits::kMaxWaveRate) {
        throw SoundOpenError("Unsupported sample rate : " + std::to_string(info.samplerate) +
                             " Hz.");
    }
    if (info.frames < 0 || info.frames > sf_count_t{limits::kMaxWaveSeconds} * info.samplerate) {
        throw SoundOpenError("Sound is longer than " + std::to_string(limits::kMaxWaveSeconds) +
                             " seconds.");
    }
}

std::vector<float> decode(const std::string& path, int outputRate) {
    try {
        SndFile file(path);
        // It may have changed since it was checked.
        checkLimits(file.info());
        return resample(readStereo(file), file.info().samplerate, outputRate);
    } catch (const SoundOpenError&) {
        // Gone or broken since it was checked: it plays as silence.
        return {};
    }
}

} // namespace

std::unique_ptr<Source> openWave(const std::string& path, int outputRate) {
    SndFile file(path);
    checkLimits(file.info());
    return std::make_unique<WaveSource>(
        path, framesAt(file.info().frames, file.info().samplerate, outputRate), outputRate);
}

} // namespace platform::audio
