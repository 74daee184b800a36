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

#include <array>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZVORTAN_COUNT_ALLOCATIONS 0
#else
#define ZVORTAN_COUNT_ALLOCATIONS 1
#endif

namespace {

// Only allocations made while this thread renders count.
thread_local bool counting = false;
thread_local long allocations = 0;
// Debian's FluidSynth mixes inside an OpenMP region; libgomp allocates and
// frees its team around every region. That bookkeeping is counted apart;
// the region's own work counts as any other.
thread_local bool inGompBookkeeping = false;
thread_local long gompAllocations = 0;

// Out of line, to break on when one turns up.
[[gnu::noinline]] void allocatedWhileRendering() {
    ++allocations;
}

void counted() {
    if (!counting) {
        return;
    }
    if (inGompBookkeeping) {
        ++gompAllocations;
    } else {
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

using GompBody = void (*)(void*);
struct GompRegion {
    GompBody body;
    void* data;
};
void runGompBody(void* opaque) {
    const auto* region = static_cast<const GompRegion*>(opaque);
    const bool outer = std::exchange(inGompBookkeeping, false);
    region->body(region->data);
    inGompBookkeeping = outer;
}
void GOMP_parallel(GompBody body, void* data, unsigned threads, unsigned flags) {
    using Real = void (*)(GompBody, void*, unsigned, unsigned);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "GOMP_parallel"));
    GompRegion region{body, data};
    const bool outer = std::exchange(inGompBookkeeping, true);
    real(&runGompBody, &region, threads, flags);
    inGompBookkeeping = outer;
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

// A sound card that the test pulls by hand, the way SDL's thread would.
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
        gompAllocations = 0;
        counting = true;
        renderer_->render(buffer_.data(), kBufferFrames);
        counting = false;
        gompTotal += gompAllocations;
        return allocations;
    }

    long gompTotal = 0;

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
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(tune->playing());
    RecordProperty("libgompTeamAllocations", std::to_string(card.gompTotal));
}

} // namespace
