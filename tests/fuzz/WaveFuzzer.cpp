// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, as a wave file opened and played to its end through the
// sound system: SoundOpenError or a sound within the limits; never a crash.
#include "platform/audio/private/Sources.h"
#include "platform/base/Errors.h"
#include "platform/base/Limits.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kOutputRate = 48000;
constexpr int kBlockFrames = 4096;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// The file lives in memory only; libsndfile opens it by name like any other.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("wave", 0)) {
        check(fd_ >= 0);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t wrote = write(fd_, data + done, size - done);
            check(wrote > 0);
            done += static_cast<std::size_t>(wrote);
        }
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    const MemoryFile file(data, size);
    try {
        const auto source = audio::openWave(file.path(), kOutputRate);
        const std::int64_t length = source->length();
        // Resampling may round up by a frame.
        check(length >= 0 && length <= std::int64_t{limits::kMaxWaveSeconds} * kOutputRate + 1);
        // As the mixer does before a first play: the samples are decoded here.
        source->prepare();
        std::vector<float> block(2 * kBlockFrames);
        for (std::int64_t at = 0; at < length; at += kBlockFrames) {
            const auto frames = static_cast<int>(std::min<std::int64_t>(kBlockFrames, length - at));
            source->render(block.data(), frames, false);
        }
    } catch (const SoundOpenError&) {
    }
    return 0;
}
