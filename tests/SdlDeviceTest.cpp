// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL device's stall watch and retry policy, against a fake SDL whose
// card the test calls back by hand, on fake real time. Each pass() is one
// of the mixer's looks, which come only while something plays.
#include "ManualClock.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/private/CardSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace platform::audio;
using platform::loader::SdlLibrary;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

constexpr int kRate = 44100;
constexpr int kCardFrames = 256;

// What the fake SDL has been asked; SDL's functions are plain functions, so
// they reach the running test's through this pointer.
struct FakeSdl {
    bool openFails = false;
    // What SDL says of the open device: stopped once its server has gone.
    SDL_AudioStatus status = SDL_AUDIO_PLAYING;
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
        sdl.SDL_GetAudioDeviceStatus = [](SDL_AudioDeviceID) { return fake->status; };
        sdl.SDL_CloseAudioDevice = [](SDL_AudioDeviceID) { ++fake->closes; };
        return sdl;
    }();
    return &library;
}

// Counts what it renders, and renders something to hear.
class CountingRenderer final : public Renderer {
public:
    void render(float* stereo, int frames) override {
        if (during) {
            during();
        }
        std::fill_n(stereo, 2 * frames, 0.5f);
        rendered += frames;
    }
    std::int64_t rendered = 0;
    std::function<void()> during; // runs inside each render
};

// A stopped server stalls the card; a killed one makes SDL give the device
// up, though it goes on calling back.
enum class Failure { OpenFails, Stalls, Lost };

class SdlDevice : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &sdl_;
        CardSystem system;
        system.post = [this](std::function<void()> job) { posted_.push_back(std::move(job)); };
        system.sdl = fakeLibrary;
        system.now = [this] { return realNow_; };
        system.outlets = [this] { return outlets_; };
        device_ = openSdlDevice(clock_, std::move(system));
    }

    void TearDown() override {
        device_.reset();
        runPosted();
        fake = nullptr;
    }

    // The device thread takes its turn.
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

    // The device thread opens the card, which calls back once, in
    // silence, and the program's next look hands it the mixer.
    void openAndTake() {
        runPosted();
        EXPECT_EQ(cardAsks(), 0.0f);
        device_->catchUp();
    }

    // Starts the device on a card that opens, and hands the mixer to it.
    void startOnCard() {
        device_->start(renderer_);
        openAndTake();
        ASSERT_EQ(cardAsks(), 0.5f);
        device_->catchUp(); // sees the card's beat
    }

    void fail(Failure how) {
        switch (how) {
        case Failure::OpenFails:
            sdl_.openFails = true;
            device_->start(renderer_);
            runPosted();
            device_->catchUp();
            break;
        case Failure::Stalls:
            startOnCard();
            pass(1000ms);
            break;
        case Failure::Lost:
            startOnCard();
            sdl_.status = SDL_AUDIO_STOPPED;
            cardAsks();
            device_->catchUp();
            break;
        }
        failedAt_ = clock_.now();
        ASSERT_EQ(posted_.size(), 1u);
        runPosted(); // the card is let go
        EXPECT_EQ(sdl_.closes, how == Failure::OpenFails ? 0 : 1);
        sdl_.openFails = false;
        sdl_.status = SDL_AUDIO_PLAYING;
    }

    // The mixer's looks every 10 ms for `span`, the device thread
    // taking its turn after each; when a card was asked for, and notes the
    // last failure seen.
    std::vector<std::int64_t> asksFor(std::chrono::milliseconds span) {
        std::vector<std::int64_t> asked;
        for (auto left = span; left > 0ms; left -= 10ms) {
            const int before = sdl_.opens;
            pass(10ms);
            EXPECT_LE(posted_.size(), 1u);
            runPosted();
            if (sdl_.opens != before) {
                asked.push_back(clock_.now());
            }
        }
        return asked;
    }

    static std::vector<std::int64_t> gaps(const std::vector<std::int64_t>& times) {
        std::vector<std::int64_t> between;
        for (std::size_t i = 1; i < times.size(); ++i) {
            between.push_back(times[i] - times[i - 1]);
        }
        return between;
    }

    // A wait as the looks see it: from the failure, seen a look after the
    // try, to the first look past the wait.
    static auto waitOf(std::chrono::milliseconds wait) {
        return ::testing::AllOf(::testing::Ge(wait.count()), ::testing::Le(wait.count() + 20));
    }

    FakeSdl sdl_;
    ManualClock clock_;
    std::chrono::steady_clock::time_point realNow_{};
    std::int64_t failedAt_ = 0;
    std::uint64_t outlets_ = 0; // the ways to a card, as the system shows them
    std::vector<std::function<void()>> posted_;
    CountingRenderer renderer_;
    std::unique_ptr<AudioDevice> device_;
};

// A card that asks for nothing for a second of real time has stalled: its
// gate shuts, the clock takes over in silence from its last buffer, and the
// card is let go on the device thread.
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

// A card that takes its time to open, here ten seconds, and then three more
// to first call back, is taken up once it does: the tune waited the grace at
// its start, then went on in silence at the clock's pace, and the card goes
// on from there.
TEST_F(SdlDevice, aCardThatOpensLateIsTakenUpWhereTheTuneStands) {
    device_->start(renderer_);
    ASSERT_EQ(posted_.size(), 1u);
    pass(999ms);
    EXPECT_EQ(renderer_.rendered, 0);
    for (int i = 0; i < 90; ++i) {
        pass(100ms);
    }
    EXPECT_EQ(renderer_.rendered, 9999 * kRate / 1000);
    EXPECT_EQ(posted_.size(), 1u); // still the one opening, nothing more

    // Open, but its server asks for nothing for a while yet: no stall, the
    // clock goes on pacing.
    runPosted();
    for (int i = 0; i < 30; ++i) {
        pass(100ms);
    }
    EXPECT_TRUE(posted_.empty());
    EXPECT_EQ(renderer_.rendered, 12999 * kRate / 1000);

    EXPECT_EQ(cardAsks(), 0.0f);
    pass(1ms);
    EXPECT_EQ(renderer_.rendered, 13 * kRate);
    EXPECT_EQ(cardAsks(), 0.5f);
    EXPECT_EQ(renderer_.rendered, 13 * kRate + kCardFrames);
    pass(100ms);
    EXPECT_EQ(renderer_.rendered, 13 * kRate + kCardFrames);
}

// A card given up while it renders shuts its gate only once that render
// ends; it is still let go at the next look rather than left open behind a
// shut gate, where it would play silence to the end.
TEST_F(SdlDevice, aCardGivenUpDuringARenderIsLetGoAtTheNextLook) {
    startOnCard();
    sdl_.status = SDL_AUDIO_STOPPED;
    renderer_.during = [this] {
        renderer_.during = nullptr;
        device_->catchUp();
    };
    EXPECT_EQ(cardAsks(), 0.5f);
    EXPECT_TRUE(posted_.empty());
    pass(10ms);
    EXPECT_EQ(cardAsks(), 0.0f);
    ASSERT_EQ(posted_.size(), 1u);
    runPosted();
    EXPECT_EQ(sdl_.closes, 1);
}

class Retry : public SdlDevice, public ::testing::WithParamInterface<Failure> {};

// While something plays in silence after a failure, a card is asked for
// again after a second, then after twice as long at each failure in a row,
// up to half a minute, one at a time, until one opens; it then takes over
// from where the tune stands, without waiting for another sound to start.
TEST_P(Retry, whileSomethingPlaysBackingOffUntilACardOpens) {
    fail(GetParam());
    const int opens = sdl_.opens;
    sdl_.openFails = true;
    const std::vector<std::int64_t> asked = asksFor(150s);
    EXPECT_EQ(sdl_.opens, opens + static_cast<int>(asked.size()));
    // Each try fails at the look after it, a look later.
    EXPECT_THAT(gaps(asked), ElementsAre(waitOf(2s), waitOf(4s), waitOf(8s), waitOf(16s),
                                         waitOf(30s), waitOf(30s), waitOf(30s)));
    EXPECT_THAT(asked.front() - failedAt_, waitOf(1s));
    EXPECT_EQ(clock_.running(), 0u);

    sdl_.openFails = false;
    while (posted_.empty()) {
        pass(10ms);
    }
    openAndTake();
    const std::int64_t before = renderer_.rendered;
    EXPECT_EQ(cardAsks(), 0.5f);
    EXPECT_EQ(renderer_.rendered, before + kCardFrames);
}

// Deep in the waits, a sound started asks at once and the waits start over
// from a second; so does the device started again after a rest. A card
// that opens and is lost again starts them over too.
TEST_P(Retry, aNewSoundAsksAtOnceAndTheWaitsStartOver) {
    fail(GetParam());
    sdl_.openFails = true;
    ASSERT_EQ(asksFor(32s).size(), 5u); // after 1, 2, 4, 8 and 16 s: 30 s to wait now
    pass(5s);
    ASSERT_TRUE(posted_.empty());

    device_->soundStarted();
    ASSERT_EQ(posted_.size(), 1u);
    runPosted();
    std::vector<std::int64_t> asked{clock_.now()};
    for (const std::int64_t at : asksFor(20s)) {
        asked.push_back(at);
    }
    EXPECT_THAT(gaps(asked), ElementsAre(waitOf(1s), waitOf(2s), waitOf(4s), waitOf(8s)));

    device_->stop();
    runPosted();
    pass(1s);
    device_->start(renderer_);
    ASSERT_EQ(posted_.size(), 1u);
    runPosted();
    asked = {clock_.now()};
    for (const std::int64_t at : asksFor(4s)) {
        asked.push_back(at);
    }
    EXPECT_THAT(gaps(asked), ElementsAre(waitOf(1s), waitOf(2s)));

    // The card opens, and is lost once more: a second again.
    sdl_.openFails = false;
    while (posted_.empty()) {
        pass(10ms);
    }
    openAndTake();
    sdl_.status = SDL_AUDIO_STOPPED;
    cardAsks();
    device_->catchUp();
    runPosted();
    sdl_.status = SDL_AUDIO_PLAYING;
    sdl_.openFails = true;
    const std::int64_t lostAt = clock_.now();
    asked = asksFor(4s);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_THAT(asked[0] - lostAt, waitOf(1s));
    EXPECT_THAT(asked[1] - asked[0], waitOf(2s));
}

// Deep in the waits, a card or a sound server that appears is asked for at
// the next look, and the waits start over; while nothing new appears the
// wait holds. One that appears while a try is on its way is asked for as
// soon as that try has failed.
TEST_P(Retry, aCardOrServerThatAppearsIsAskedForAtTheNextLook) {
    fail(GetParam());
    sdl_.openFails = true;
    ASSERT_EQ(asksFor(32s).size(), 5u); // after 1, 2, 4, 8 and 16 s: 30 s to wait now
    ASSERT_TRUE(asksFor(5s).empty());

    ++outlets_;
    std::vector<std::int64_t> asked = asksFor(10ms);
    ASSERT_EQ(asked.size(), 1u);
    // Not ready yet, say: the waits go on from a second.
    for (const std::int64_t at : asksFor(4s)) {
        asked.push_back(at);
    }
    EXPECT_THAT(gaps(asked), ElementsAre(waitOf(1s), waitOf(2s)));

    // Deep in the waits again, it appears while a try is on its way.
    ASSERT_EQ(asksFor(60s).size(), 4u); // after 4, 8, 16 and 30 s
    while (posted_.empty()) {
        pass(10ms);
    }
    ++outlets_;
    runPosted();
    const int opens = sdl_.opens;
    pass(10ms); // the failure seen, and a new try at once
    runPosted();
    EXPECT_EQ(sdl_.opens, opens + 1);
}

// A sound started a second after the failure asks at once; one started
// sooner does not, nor does a second one while the first is on its way.
TEST_P(Retry, bySoundStartedNoSoonerThanASecondAfterTheFailure) {
    fail(GetParam());
    const int opens = sdl_.opens;
    pass(999ms);
    device_->soundStarted();
    EXPECT_TRUE(posted_.empty());
    clock_.advance(1);
    device_->soundStarted();
    device_->soundStarted();
    EXPECT_EQ(posted_.size(), 1u);
    runPosted();
    EXPECT_EQ(sdl_.opens, opens + 1);
}

// Once nothing plays the device is stopped and looked at no more: however
// long the rest, nothing is asked of the sound system until the next sound,
// which then asks at once.
TEST_P(Retry, neverWhileNothingPlays) {
    fail(GetParam());
    const int opens = sdl_.opens;
    device_->stop();
    runPosted();
    for (int i = 0; i < 30; ++i) {
        pass(1000ms);
    }
    EXPECT_TRUE(posted_.empty());
    EXPECT_EQ(sdl_.opens, opens);
    EXPECT_EQ(clock_.running(), 0u);

    device_->start(renderer_);
    ASSERT_EQ(posted_.size(), 1u);
    openAndTake();
    EXPECT_EQ(cardAsks(), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(SdlDevice, Retry,
                         ::testing::Values(Failure::OpenFails, Failure::Stalls, Failure::Lost),
                         [](const auto& info) {
                             switch (info.param) {
                             case Failure::OpenFails:
                                 return "OpenFails";
                             case Failure::Stalls:
                                 return "Stalls";
                             case Failure::Lost:
                                 return "Lost";
                             }
                             return "";
                         });

} // namespace
