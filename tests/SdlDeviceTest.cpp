// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL device's stall watch and retry policy, against a fake SDL whose
// card the test calls back by hand, on fake real time.
#include "ManualClock.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/CardSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace platform::audio;
using namespace std::chrono_literals;

constexpr int kRate = 44100;
constexpr int kCardFrames = 256;

// What the fake SDL has been asked; SDL's functions are plain functions, so
// they reach the running test's through this pointer.
struct FakeSdl {
    bool openFails = false;
    int opens = 0;
    int closes = 0;
    SDL_AudioCallback callback = nullptr;
    void* userdata = nullptr;
};
FakeSdl* fake = nullptr;

const SdlLibrary* fakeLibrary() {
    static const SdlLibrary library = [] {
        SdlLibrary sdl;
        sdl.SDL_SetHint = [](const char*, const char*) { return SDL_TRUE; };
        sdl.SDL_InitSubSystem = [](Uint32) { return 0; };
        sdl.SDL_QuitSubSystem = [](Uint32) {};
        sdl.SDL_OpenAudioDevice = [](const char*, int, const SDL_AudioSpec* want,
                                     SDL_AudioSpec* have, int) -> SDL_AudioDeviceID {
            ++fake->opens;
            if (fake->openFails) {
                return 0;
            }
            *have = *want;
            fake->callback = want->callback;
            fake->userdata = want->userdata;
            return 1;
        };
        sdl.SDL_PauseAudioDevice = [](SDL_AudioDeviceID, int) {};
        sdl.SDL_CloseAudioDevice = [](SDL_AudioDeviceID) { ++fake->closes; };
        return sdl;
    }();
    return &library;
}

// Counts what it renders, and renders something to hear.
class CountingRenderer final : public Renderer {
public:
    void render(float* stereo, int frames) override {
        std::fill_n(stereo, 2 * frames, 0.5f);
        rendered += frames;
    }
    std::int64_t rendered = 0;
};

enum class Failure { OpenFails, Stalls };

class SdlDevice : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &sdl_;
        CardSystem system;
        system.post = [this](std::function<void()> job) { posted_.push_back(std::move(job)); };
        system.sdl = fakeLibrary;
        system.now = [this] { return realNow_; };
        device_ = openSdlDevice(clock_, std::move(system));
    }

    void TearDown() override {
        device_.reset();
        runPosted();
        fake = nullptr;
    }

    // The sound system's thread takes its turn.
    void runPosted() {
        auto jobs = std::move(posted_);
        posted_.clear();
        for (auto& job : jobs) {
            job();
        }
    }

    // SDL's thread asks for one buffer; returns its first sample.
    float cardAsks() {
        std::array<float, 2 * kCardFrames> buffer{};
        sdl_.callback(sdl_.userdata, reinterpret_cast<Uint8*>(buffer.data()),
                      static_cast<int>(sizeof buffer));
        return buffer[0];
    }

    // Both clocks move on, and the program looks in as the mixer does.
    void pass(std::chrono::milliseconds time) {
        clock_.advance(time.count());
        realNow_ += time;
        device_->catchUp();
    }

    // Starts the device on a card that opens, and hands the mixer to it.
    void startOnCard() {
        device_->start(renderer_);
        runPosted();
        device_->catchUp();
        ASSERT_EQ(cardAsks(), 0.5f);
        device_->catchUp(); // sees the card's beat
    }

    void fail(Failure how) {
        if (how == Failure::OpenFails) {
            sdl_.openFails = true;
            device_->start(renderer_);
            runPosted();
            device_->catchUp();
        } else {
            startOnCard();
            pass(1000ms);
        }
        runPosted(); // the card is let go
        sdl_.openFails = false;
    }

    FakeSdl sdl_;
    ManualClock clock_;
    std::chrono::steady_clock::time_point realNow_{};
    std::vector<std::function<void()>> posted_;
    CountingRenderer renderer_;
    std::unique_ptr<AudioDevice> device_;
};

// A card that asks for nothing for a second of real time has stalled: its
// gate shuts, the clock takes over in silence from its last buffer, and the
// card is let go on the sound system's thread.
TEST_F(SdlDevice, aCardSilentForASecondIsTakenForStalled) {
    startOnCard();
    EXPECT_EQ(renderer_.rendered, kCardFrames);

    pass(999ms);
    EXPECT_EQ(renderer_.rendered, kCardFrames);
    EXPECT_TRUE(posted_.empty());

    pass(1ms);
    EXPECT_EQ(renderer_.rendered, kCardFrames + kRate);
    // A callback that comes late finds the gate shut.
    EXPECT_EQ(cardAsks(), 0.0f);
    EXPECT_EQ(renderer_.rendered, kCardFrames + kRate);
    ASSERT_EQ(posted_.size(), 1u);
    runPosted();
    EXPECT_EQ(sdl_.closes, 1);

    pass(100ms);
    EXPECT_EQ(renderer_.rendered, kCardFrames + kRate + kRate / 10);
}

// A busy card keeps the mixer however slow the program's clock.
TEST_F(SdlDevice, aCardThatKeepsAskingIsNeverTakenForStalled) {
    startOnCard();
    for (int i = 0; i < 10; ++i) {
        realNow_ += 900ms;
        cardAsks();
        device_->catchUp();
    }
    EXPECT_EQ(renderer_.rendered, 11 * kCardFrames);
    EXPECT_TRUE(posted_.empty());
}

class Retry : public SdlDevice, public ::testing::WithParamInterface<Failure> {};

// After a failure only a sound started a second later asks for the card
// again, and only one opening is ever on its way; time alone asks nothing.
TEST_P(Retry, onlyBySoundStartedASecondAfterTheFailure) {
    fail(GetParam());
    const int opens = sdl_.opens;

    for (int i = 0; i < 30; ++i) {
        pass(100ms);
    }
    EXPECT_TRUE(posted_.empty());
    EXPECT_EQ(sdl_.opens, opens);
    EXPECT_EQ(clock_.running(), 0u);

    // 3 s have passed, but nothing started until now.
    device_->soundStarted();
    ASSERT_EQ(posted_.size(), 1u);
    device_->soundStarted();
    EXPECT_EQ(posted_.size(), 1u);
    runPosted();
    EXPECT_EQ(sdl_.opens, opens + 1);
    device_->catchUp();
    const std::int64_t before = renderer_.rendered;
    EXPECT_EQ(cardAsks(), 0.5f);
    EXPECT_EQ(renderer_.rendered, before + kCardFrames);
}

TEST_P(Retry, notBySoundStartedSooner) {
    fail(GetParam());
    const int opens = sdl_.opens;
    pass(999ms);
    device_->soundStarted();
    EXPECT_TRUE(posted_.empty());
    pass(1ms);
    device_->soundStarted();
    EXPECT_EQ(posted_.size(), 1u);
    runPosted();
    EXPECT_EQ(sdl_.opens, opens + 1);
}

INSTANTIATE_TEST_SUITE_P(SdlDevice, Retry, ::testing::Values(Failure::OpenFails, Failure::Stalls),
                         [](const auto& info) {
                             return info.param == Failure::OpenFails ? "OpenFails" : "Stalls";
                         });

} // namespace
