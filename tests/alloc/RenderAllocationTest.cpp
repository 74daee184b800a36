// SPDX-License-Identifier: GPL-3.0-or-later
// The mixer's render side, which runs in the sound card's callback, must
// never allocate or free: counted here by replacing the allocator of this
// test program. Built on its own, so the rest of the suite keeps the
// allocator it has (and the sanitizers theirs).
#include "../ManualClock.h"
#include "../SoundFiles.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZVORTAN_COUNT_ALLOCATIONS 0
#else
#define ZVORTAN_COUNT_ALLOCATIONS 1
#endif

namespace {

// Every allocation made while this thread renders counts, whoever makes
// it: ours, FluidSynth's, libgomp's (Debian's FluidSynth runs its reverb in
// an OpenMP region, whose team libgomp allocates and frees each time).
thread_local bool counting = false;
thread_local long allocations = 0;

// Set by a test: the next allocation of at least this many bytes fails.
std::size_t failFrom = 0;

// Out of line, to break on when one turns up.
[[gnu::noinline]] void allocatedWhileRendering() {
    ++allocations;
}

void counted() {
    if (counting) {
        allocatedWhileRendering();
    }
}

} // namespace

#if ZVORTAN_COUNT_ALLOCATIONS
// glibc's own allocator under the replaced names, so FluidSynth's and
// libsndfile's calls count too.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) {
    counted();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    counted();
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
    counted();
    return __libc_realloc(block, size);
}
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    counted();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
    counted();
    *block = __libc_memalign(alignment, size);
    return *block != nullptr ? 0 : ENOMEM;
}
void* memalign(std::size_t alignment, std::size_t size) {
    counted();
    return __libc_memalign(alignment, size);
}
void free(void* block) {
    if (block != nullptr) {
        counted();
    }
    __libc_free(block);
}
}
#endif

void* operator new(std::size_t size) {
    counted();
    if (failFrom != 0 && size >= failFrom) {
        failFrom = 0;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

using namespace soundfiles;
using platform::audio::AudioEngine;
using platform::audio::Renderer;
using platform::audio::Voice;

constexpr int kRate = 44100;
constexpr int kBufferFrames = 1024;
constexpr int kBufferMs = 1000 * kBufferFrames / kRate;
constexpr char kSoundFont[] = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A sound card that the test pulls by hand, the way SDL's thread would: on
// a thread where nothing may wait.
class HandDevice final : public platform::audio::AudioDevice {
public:
    int sampleRate() const override { return kRate; }
    void start(Renderer& renderer) override { renderer_ = &renderer; }
    void stop() override { renderer_ = nullptr; }
    int servicePeriodMs() const override { return 100; }

    // Allocations made inside the render.
    long pull() {
        if (renderer_ == nullptr) {
            return 0;
        }
        allocations = 0;
        counting = true;
        renderer_->renderLive(buffer_.data(), kBufferFrames);
        counting = false;
        for (const float sample : buffer_) {
            peak = std::max(peak, std::fabs(sample));
        }
        return allocations;
    }

    float peak = 0;
    const std::array<float, 2 * kBufferFrames>& samples() const { return buffer_; }

private:
    Renderer* renderer_ = nullptr;
    std::array<float, 2 * kBufferFrames> buffer_{};
};

class RenderAllocation : public ::testing::Test {
protected:
    void SetUp() override {
#if !ZVORTAN_COUNT_ALLOCATIONS
        GTEST_SKIP() << "the sanitizers bring allocators of their own";
#endif
        dir_ = std::filesystem::temp_directory_path() /
               ("zvortan-render-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
    }

    std::string write(const std::string& name, const Bytes& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // The clock moves as the card's buffers are played.
    long pull(HandDevice& card) {
        const long made = card.pull();
        clock_.advance(kBufferMs);
        return made;
    }

    std::filesystem::path dir_;
    ManualClock clock_;
};

TEST_F(RenderAllocation, aRenderNeverAllocatesOrFreesAfterWarmUp) {
    auto device = std::make_unique<HandDevice>();
    HandDevice& card = *device;
    AudioEngine engine(clock_, std::move(device), kSoundFont,
                       [this](std::function<void()> job) { clock_.soon(std::move(job)); });
    const std::string tuneFile = write("tune.mid", chordTune(0, 64));
    const std::string effectFile = write("effect.wav", pcm8Wave(22050, 1, 22050));
    auto tune = engine.open(tuneFile);
    auto effect = engine.open(effectFile);
    engine.loadSoundFontSoon();
    clock_.advance(1);
    tune->play();
    effect->play();
    clock_.advance(1); // the tune's synth is made off the render side
    // A new synth frees a few blocks of its set-up in its first second of
    // playing; from then on it keeps to what it has.
    for (int i = 0; i < 100; ++i) {
        pull(card);
    }

    long made = 0;
    for (int i = 0; i < 400; ++i) {
        // Every command the program can send, between renders.
        switch (i % 8) {
        case 1:
            effect->stop();
            break;
        case 2:
            effect->seek(0);
            effect->play();
            break;
        case 3:
            // Back to where the chord is struck again, so the synth keeps
            // working.
            tune->seek(0);
            break;
        case 4:
            tune->stop();
            break;
        case 5:
            tune->play();
            break;
        case 6: {
            // A voice dropped while playing goes back to be freed here.
            auto passing = engine.open(effectFile);
            passing->play();
            made += pull(card);
            break;
        }
        default:
            break;
        }
        made += pull(card);
    }
    EXPECT_TRUE(tune->playing());

    // The tune alone, back where the chord is struck: what the card copies
    // is the synth's music, once it has been rendered ahead.
    effect->stop();
    tune->seek(0);
    made += pull(card);
    card.peak = 0;
    for (int i = 0; i < 100000 && card.peak == 0.0f; ++i) {
        std::this_thread::yield();
        made += pull(card);
    }
    EXPECT_GT(card.peak, 0.0f);
    EXPECT_EQ(made, 0);
}

// A wave is decoded at its first play. A decode that runs out of memory
// leaves it undecoded: the play fails, and the next one decodes again
// rather than hand the render side an empty buffer.
TEST_F(RenderAllocation, aDecodeThatRanOutOfMemoryIsTriedAgainAtTheNextPlay) {
    auto device = std::make_unique<HandDevice>();
    HandDevice& card = *device;
    AudioEngine engine(clock_, std::move(device), kSoundFont,
                       [this](std::function<void()> job) { clock_.soon(std::move(job)); });
    // Half scale throughout, at half the output rate.
    constexpr std::size_t kHeaderBytes = 44;
    Bytes loud = pcm8Wave(kRate / 2, 1, kRate / 2);
    std::fill(loud.begin() + kHeaderBytes, loud.end(), 0xC0);
    auto effect = engine.open(write("loud.wav", loud));
    ASSERT_EQ(effect->length(), kRate);

    // Far more than anything but the decoded samples asks for.
    failFrom = 64 * 1024;
    EXPECT_THROW(effect->play(), std::bad_alloc);
    EXPECT_EQ(failFrom, 0u);
    EXPECT_FALSE(effect->playing());

    effect->play();
    EXPECT_TRUE(effect->playing());
    for (std::int64_t done = 0; done < effect->length(); done += kBufferFrames) {
        pull(card);
        const auto frames = std::min<std::int64_t>(kBufferFrames, effect->length() - done);
        for (std::int64_t s = 0; s < 2 * frames; ++s) {
            ASSERT_GT(card.samples()[static_cast<std::size_t>(s)], 0.3f)
                << "frame " << done + s / 2;
        }
    }
    EXPECT_TRUE(effect->atEnd());
}

} // namespace
