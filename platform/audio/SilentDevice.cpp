#include "platform/Clock.h"
#include "platform/audio/AudioDevice.h"

#include <algorithm>
#include <limits>

namespace platform::audio {

namespace {

constexpr std::int64_t kMsPerSecond = 1000;

} // namespace

SilentDevice::SilentDevice(Clock& clock, int sampleRate) : clock_(clock), rate_(sampleRate) {}

int SilentDevice::framesWanted() {
    if (!active_) {
        return 0;
    }
    const std::int64_t now = clock_.now();
    const std::int64_t elapsedMs = std::max<std::int64_t>(0, now - lastMs_);
    lastMs_ = now;
    const std::int64_t scaled = elapsedMs * rate_ + remainder_;
    remainder_ = scaled % kMsPerSecond;
    // Only a clock jump of half a day could exceed this; the excess is dropped.
    return static_cast<int>(
        std::min<std::int64_t>(scaled / kMsPerSecond, std::numeric_limits<int>::max()));
}

void SilentDevice::setActive(bool active) {
    if (active && !active_) {
        lastMs_ = clock_.now();
        remainder_ = 0;
    }
    active_ = active;
}

} // namespace platform::audio
