// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The audio engine on the manual clock, with a device that keeps everything
// the mixer wrote, and sound files made in a folder of the test's own.

#include "platform/audio/AudioEngine.h"

#include "ManualClock.h"
#include "SoundFiles.h"
#include "platform/audio/AudioDevice.h"
#include "platform/base/Clock.h"
#include "platform/base/Errors.h"
#include "platform/base/Limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sndfile.h>
#include <string>
#include <thread>
#include <vector>

namespace audiotest {

using platform::SoundOpenError;
namespace limits = platform::limits;
using platform::TimerId;
using platform::audio::AudioDevice;
using platform::audio::AudioEngine;
using platform::audio::SilentDevice;
using platform::audio::Voice;
using namespace soundfiles;

constexpr int kRate = 44100;
constexpr char kSoundFont[] = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr std::int64_t framesIn(std::int64_t ms) {
    return kRate * ms / 1000;
}
// At the default 120 bpm a quarter is half a second.
constexpr int kQuarterFrames = kRate / 2;
// FluidSynth applies events a block late and may hand out one block rendered
// before a stop or seek; windows that must be silent start after this.
constexpr int kSynthBlockFrames = 64;
// Levels after the mixer's headroom: the test chord peaks around 0.06, and
// what a stop or seek leaves behind must be below 0.003.
constexpr float kAudible = 0.02f;
constexpr float kSilent = 0.003f;

// Paced like the silent device, but keeps everything the mixer wrote.
class RecordingDevice final : public SilentDevice {
public:
    explicit RecordingDevice(platform::Clock& clock) : SilentDevice(clock) {}

    bool active() const { return running(); }
    std::int64_t written() const { return static_cast<std::int64_t>(samples_.size() / 2); }
    float left(std::int64_t frame) const {
        return samples_.at(static_cast<std::size_t>(2 * frame));
    }
    float right(std::int64_t frame) const {
        return samples_.at(static_cast<std::size_t>(2 * frame + 1));
    }

    float peak(std::int64_t from, std::int64_t to) const {
        float peak = 0;
        for (std::int64_t s = 2 * from; s < 2 * to; ++s) {
            peak = std::max(peak, std::fabs(samples_.at(static_cast<std::size_t>(s))));
        }
        return peak;
    }

    float peakSince(std::int64_t from) const { return peak(from, written()); }

private:
    void heard(const float* stereo, int frames) override {
        samples_.insert(samples_.end(), stereo, stereo + 2 * frames);
    }

    std::vector<float> samples_;
};

struct WaveFormat {
    int rate;
    int channels;
    int sfFormat;
};

constexpr WaveFormat kFloatStereo{kRate, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT};

class AudioEngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zvortan-audio-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }

    void TearDown() override {
        voices_.clear();
        engine_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string writeFile(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }

    std::string writeWave(const std::string& name, WaveFormat format,
                          const std::vector<float>& samples) const {
        SF_INFO info{};
        info.samplerate = format.rate;
        info.channels = format.channels;
        info.format = format.sfFormat;
        SNDFILE* file = sf_open(path(name).c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        sf_writef_float(file, samples.data(),
                        static_cast<sf_count_t>(samples.size()) / format.channels);
        sf_close(file);
        return path(name);
    }

    // A stereo wave holding one value per channel throughout.
    std::string writeFlatWave(const std::string& name, std::int64_t frames, float left,
                              float right) const {
        std::vector<float> samples;
        for (std::int64_t i = 0; i < frames; ++i) {
            samples.push_back(left);
            samples.push_back(right);
        }
        return writeWave(name, kFloatStereo, samples);
    }

    AudioEngine& makeEngine(const std::string& soundFont = kSoundFont) {
        auto device = std::make_unique<RecordingDevice>(clock_);
        device_ = device.get();
        engine_ = std::make_unique<AudioEngine>(clock_, std::move(device), soundFont, soon());
        return *engine_;
    }

    // Loads in the background the way a worker thread would, but on the
    // clock's next turn.
    platform::loader::Background soon() {
        return [this](std::function<void()> job) { clock_.soon(std::move(job)); };
    }

    // The engine's SoundFont loads on the first clock turn after it's asked for.
    void loadSoundFont() {
        engine_->loadSoundFontSoon();
        clock_.advance(1);
    }

    Voice& open(const std::string& file) {
        voices_.push_back(engine_->open(file));
        return *voices_.back();
    }

    // Plays for `ms` and returns the loudest sample written meanwhile.
    float peakOver(std::int64_t ms) {
        const std::int64_t from = device_->written();
        clock_.advance(ms);
        return device_->peakSince(from);
    }

    std::filesystem::path dir_;
    ManualClock clock_;
    RecordingDevice* device_ = nullptr;
    std::unique_ptr<AudioEngine> engine_;
    std::vector<std::unique_ptr<Voice>> voices_;
};

} // namespace audiotest
