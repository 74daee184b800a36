// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/AudioDevice.h"
#include "platform/base/Clock.h"

#include <algorithm>
#include <limits>

namespace platform::audio {

namespace {

constexpr std::int64_t kMsPerSecond = 1000;
// Pull period: the sound card's buffer would be about this long.
constexpr int kPullPeriodMs = 10;
// Largest block pulled at once; a long catch-up loops over blocks.
constexpr int kPullBlockFrames = 1024;
constexpr int kChannels = 2;

} // namespace

SilentDevice::SilentDevice(Clock& clock, int sampleRate)
    : clock_(clock), rate_(sampleRate), buffer_(kPullBlockFrames * kChannels) {}

void SilentDevice::start(Renderer& renderer) {
    startFrom(renderer, clock_.now());
}

void SilentDevice::startFrom(Renderer& renderer, std::int64_t ms) {
    renderer_ = &renderer;
    lastMs_ = ms;
    remainder_ = 0;
}

int SilentDevice::servicePeriodMs() const {
    return kPullPeriodMs;
}

void SilentDevice::catchUp() {
    if (renderer_ == nullptr) {
        return;
    }
    const std::int64_t now = clock_.now();
    const std::int64_t elapsedMs = std::max<std::int64_t>(0, now - lastMs_);
    lastMs_ = now;
    const std::int64_t scaled = elapsedMs * rate_ + remainder_;
    remainder_ = scaled % kMsPerSecond;
    // Only a clock jump of half a day could exceed this; the excess is dropped.
    std::int64_t due =
        std::min<std::int64_t>(scaled / kMsPerSecond, std::numeric_limits<int>::max());
    while (due > 0 && renderer_ != nullptr) {
        const int frames = static_cast<int>(std::min<std::int64_t>(due, kPullBlockFrames));
        renderer_->render(buffer_.data(), frames);
        heard(buffer_.data(), frames);
        due -= frames;
    }
}

} // namespace platform::audio
