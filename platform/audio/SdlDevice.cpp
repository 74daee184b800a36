// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/AudioDevice.h"
#include "platform/audio/private/CardSystem.h"
#include "platform/base/Clock.h"
#include "platform/loader/DeviceThread.h"
#include "platform/loader/Libraries.h"
#include "platform/loader/SoundMessages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

namespace platform::audio {

namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * static_cast<int>(sizeof(float));
// Frames rendered per callback: about 23 ms, long enough that the card's
// thread wakes rarely, short enough that an effect still feels immediate.
constexpr Uint16 kDeviceBufferFrames = 1024;
// The audio thread hands finished sounds back on its own; the program only
// needs to notice them to close the device, so it looks in rarely.
constexpr int kServicePeriodMs = 100;
// A card that has asked for nothing for this long, in real time, has
// stalled (a server stopped): the clock takes over, in silence. Far above a
// buffer's 23 ms, so that a busy machine is not taken for a stall.
constexpr std::chrono::milliseconds kStall{1000};
// After a failed, stalled or lost card, a new one is asked for no sooner
// than this: at the next sound started, or, while something plays, at the
// mixer's own look that comes after it. Each failure in a row doubles the
// wait, up to kLongestRetryMs: a long tune with no card at all costs a
// failed open twice a minute, and a server or card that comes back is
// still heard within that, or within a second of the next sound started.
// A card added, or a sound server started, since the last try is asked
// for at the next look, whatever the wait.
constexpr std::int64_t kRetryAfterMs = 1000;
constexpr std::int64_t kLongestRetryMs = 30000;

std::int64_t retryWaitMs(int failures) {
    std::int64_t wait = kRetryAfterMs;
    for (int i = 1; i < failures && wait < kLongestRetryMs; ++i) {
        wait *= 2;
    }
    return std::min(wait, kLongestRetryMs);
}
// A sound waits at its start this long for the card to open (a server
// takes a moment to connect to), so that it is heard whole; after that it
// plays on silently, and the card takes over wherever it then is.
constexpr std::int64_t kOpenGraceMs = 1000;
constexpr char kAppName[] = "Z-VORTAN 99";

// One opening of the SDL device, shared by the program's side, the sound
// system's thread and SDL's callback. It outlives the program's interest in
// it: a card stuck in a stalled server is never freed, and its callback
// then finds the gate shut.
struct Card {
    // Who has the mixer's render side. The program hands it over by opening
    // the gate and takes it back by shutting it; a callback renders only
    // while it holds the gate as Rendering.
    enum Gate : int { Shut, Open, Rendering, ShutAsked };
    enum class Status { Opening, Playing, Failed };

    std::atomic<int> gate{Shut};
    Renderer* renderer = nullptr; // set before the gate first opens
    std::atomic<std::uint64_t> beats{0};
    std::atomic<Status> status{Status::Opening};
    // SDL has given the device up (its server went away) and only calls
    // back to keep time: nothing it is handed is heard.
    std::atomic<bool> lost{false};
    // Both set on the device thread before the device is unpaused,
    // so before the first callback; `sdl` before `id`.
    const loader::SdlLibrary* sdl = nullptr;
    std::atomic<SDL_AudioDeviceID> id{0};

    static void callback(void* opaque, Uint8* stream, int bytes) {
        Card& card = *static_cast<Card*>(opaque);
        card.beats.fetch_add(1, std::memory_order_relaxed);
        // After a disconnection SDL goes on calling back at the card's pace,
        // so the beats alone would never show the loss; its status does
        // (an atomic read, safe here).
        const SDL_AudioDeviceID id = card.id.load(std::memory_order_acquire);
        if (id != 0 && card.sdl->SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_PLAYING) {
            card.lost.store(true, std::memory_order_release);
        }
        int open = Open;
        if (!card.gate.compare_exchange_strong(open, Rendering, std::memory_order_acquire)) {
            std::memset(stream, 0, static_cast<std::size_t>(bytes));
            return;
        }
        card.renderer->renderLive(reinterpret_cast<float*>(stream), bytes / kBytesPerFrame);
        int rendering = Rendering;
        if (!card.gate.compare_exchange_strong(rendering, Open, std::memory_order_release)) {
            // The program asked for the gate meanwhile and waits for it.
            card.gate.store(Shut, std::memory_order_release);
            card.gate.notify_all();
        }
    }

    // Program thread. True once the render side is the program's; false if
    // a render is under way, which then hands it back when it ends.
    bool askShut() {
        int state = gate.load(std::memory_order_acquire);
        for (;;) {
            switch (state) {
            case Shut:
                return true;
            case Open:
                if (gate.compare_exchange_weak(state, Shut, std::memory_order_acquire)) {
                    return true;
                }
                break;
            case Rendering:
                if (gate.compare_exchange_weak(state, ShutAsked, std::memory_order_acquire)) {
                    return false;
                }
                break;
            default:
                return false;
            }
        }
    }

    // Program thread: waits out a render under way, which never waits on
    // anything itself (a fraction of a millisecond).
    void shut() {
        if (askShut()) {
            return;
        }
        for (int state = gate.load(std::memory_order_acquire); state != Shut;
             state = gate.load(std::memory_order_acquire)) {
            gate.wait(state, std::memory_order_acquire);
        }
    }
};

// Device thread.
void openCard(const std::shared_ptr<Card>& card, const loader::SdlLibrary* sdl) {
    if (sdl == nullptr) {
        card->status.store(Card::Status::Failed, std::memory_order_release);
        return;
    }
    // Ctrl+C and friends belong to the program, not to SDL.
    sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl->SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, kAppName);
    // What ALSA says of a card that is not there is said once a run, not
    // at every retry.
    loader::quietSoundLibraries();
    if (sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        card->status.store(Card::Status::Failed, std::memory_order_release);
        return;
    }
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = kDeviceBufferFrames;
    want.callback = &Card::callback;
    want.userdata = card.get();
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the card really runs at.
    const SDL_AudioDeviceID id = sdl->SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
        card->status.store(Card::Status::Failed, std::memory_order_release);
        return;
    }
    card->sdl = sdl;
    card->id.store(id, std::memory_order_release);
    sdl->SDL_PauseAudioDevice(id, 0);
    card->status.store(Card::Status::Playing, std::memory_order_release);
}

// Device thread. Waits for the callback to return and SDL's thread to
// end: with a stalled server, for as long as it stalls.
void closeCard(const std::shared_ptr<Card>& card) {
    const SDL_AudioDeviceID id = card->id.load(std::memory_order_relaxed);
    if (id == 0) {
        return;
    }
    card->sdl->SDL_CloseAudioDevice(id);
    card->sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
    card->id.store(0, std::memory_order_relaxed);
}

// SDL output rendering in its callback. The device is open only between
// start() and stop(): even paused, SDL's thread wakes dozens of times a
// second, so an idle game closes it and shuts the audio system down. Every
// SDL call that can block is the device thread's; here the program
// only posts and looks at atomics.
//
// The card, as the program sees it:
//
//   none     -> opening  at start(), at a sound started, or at a look while
//                        something plays, once the wait has passed since
//                        the last failure (right away if none): 1 s, then
//                        2, 4, 8, 16 and 30 s for each failure in a row; a
//                        sound started, or start(), starts them over; a
//                        card or server that appeared since the last try
//                        cuts the wait short
//   opening  -> on card  at the first look after the device thread
//                        has opened it and it has first called back, however
//                        late: the tunes go on from where they stand
//   opening  -> none     the open failed (no server, no SDL): failed now
//   on card  -> none     no callback for kStall (a stopped server), or SDL
//                        has given the device up (a server gone): failed now
//   any      -> none     at stop(), which lets the card go
//
// A card given up is closed on the device thread. Outside `on card`
// the clock paces the mixer in silence, from the start once the grace for
// the first open is over. Every change happens in start(), stop(),
// soundStarted() or a look (catchUp), and the mixer looks only while
// something plays: at rest nothing retries and nothing wakes.
class SdlDevice final : public AudioDevice {
public:
    SdlDevice(Clock& clock, CardSystem system)
        : clock_(clock), system_(std::move(system)), pacer_(clock) {}

    ~SdlDevice() override { stop(); }

    SdlDevice(const SdlDevice&) = delete;
    SdlDevice& operator=(const SdlDevice&) = delete;

    int sampleRate() const override { return kOutputRate; }

    void start(Renderer& renderer) override {
        renderer_ = &renderer;
        heldSince_ = clock_.now();
        startOver();
        tryCard();
        if (!card_) {
            pacer_.start(renderer);
        }
    }

    void stop() override {
        pacer_.stop();
        if (onCard_) {
            card_->shut();
            onCard_ = false;
            lost_ = false;
        }
        letCardGo();
        renderer_ = nullptr;
    }

    void soundStarted() override {
        if (renderer_ != nullptr && !onCard_) {
            startOver();
            tryCard();
        }
    }

    void catchUp() override {
        if (renderer_ == nullptr) {
            return;
        }
        if (onCard_) {
            watchCard();
        } else if (card_) {
            switch (card_->status.load(std::memory_order_acquire)) {
            case Card::Status::Playing:
                // A busy server may take a while to ask for its first
                // buffer; until it does, the card is still opening.
                if (card_->beats.load(std::memory_order_relaxed) != 0) {
                    takeCard();
                }
                break;
            case Card::Status::Failed:
                failed();
                break;
            case Card::Status::Opening:
                break;
            }
        }
        if (onCard_) {
            return;
        }
        // Something plays in silence: a card is asked for again at a
        // modest pace until one opens.
        tryCard();
        if (!pacer_.running()) {
            if (card_ && clock_.now() - heldSince_ < kOpenGraceMs) {
                return;
            }
            pacer_.startFrom(*renderer_, heldSince_);
        }
        pacer_.catchUp();
    }

    int servicePeriodMs() const override {
        return onCard_ ? kServicePeriodMs : pacer_.servicePeriodMs();
    }

    // While a card is open, or opening, a gap between two sounds keeps it:
    // the game stops one sound and starts the next in the same breath.
    int latencyFrames() const override { return card_ ? kDeviceBufferFrames : 0; }

private:
    // Asks for the card unless one is on its way or the last one failed
    // too recently.
    void tryCard() {
        if (card_) {
            return;
        }
        const std::uint64_t outlets = system_.outlets();
        if (failedAt_ && clock_.now() - *failedAt_ < retryWaitMs(failures_)) {
            if (outlets == outletsTried_) {
                return;
            }
            startOver();
        }
        outletsTried_ = outlets;
        card_ = std::make_shared<Card>();
        system_.post([card = card_, sdl = system_.sdl] { openCard(card, sdl()); });
    }

    // The card is open: the clock's pacing, if it began, ends where the
    // card's begins.
    void takeCard() {
        if (pacer_.running()) {
            pacer_.catchUp();
            pacer_.stop();
        }
        card_->renderer = renderer_;
        beatsSeen_ = card_->beats.load(std::memory_order_relaxed);
        lastBeatMs_ = clock_.now();
        lastBeat_ = system_.now();
        card_->gate.store(Card::Open, std::memory_order_release);
        onCard_ = true;
        failedAt_.reset();
        failures_ = 0;
    }

    // Something new to hear: the waits start over from a second, and a
    // second after the last failure is already enough.
    void startOver() { failures_ = 0; }

    void watchCard() {
        const std::uint64_t beats = card_->beats.load(std::memory_order_relaxed);
        const auto now = system_.now();
        if (beats != beatsSeen_) {
            beatsSeen_ = beats;
            lastBeatMs_ = clock_.now();
            lastBeat_ = now;
        } else if (now - lastBeat_ >= kStall) {
            lost_ = true;
        }
        if (card_->lost.load(std::memory_order_acquire)) {
            lost_ = true;
        }
        // A render under way when the card is given up hands the render
        // side back as it ends; the next look finds it shut.
        if (!lost_ || !card_->askShut()) {
            return;
        }
        // Stalled or gone: the clock makes up for the time since its last
        // buffer, and the card is left to the device thread.
        onCard_ = false;
        lost_ = false;
        pacer_.startFrom(*renderer_, lastBeatMs_);
        failed();
    }

    void failed() {
        letCardGo();
        failedAt_ = clock_.now();
        ++failures_;
    }

    void letCardGo() {
        if (card_) {
            system_.post([card = std::move(card_)] { closeCard(card); });
            card_.reset();
        }
    }

    Clock& clock_;
    CardSystem system_;
    SilentDevice pacer_;
    Renderer* renderer_ = nullptr; // set between start() and stop()
    std::shared_ptr<Card> card_;   // opening or on card
    bool onCard_ = false;          // the card's callback has the render side
    bool lost_ = false;            // on card, but stalled or given up: to be shut
    std::int64_t heldSince_ = 0;   // when the render side was last started
    std::uint64_t beatsSeen_ = 0;
    std::int64_t lastBeatMs_ = 0; // on the program's clock
    std::chrono::steady_clock::time_point lastBeat_;
    std::optional<std::int64_t> failedAt_; // the last failure, until a card opens
    int failures_ = 0;                     // in a row, until a card opens
    std::uint64_t outletsTried_ = 0;       // the ways to a card at the last try
};

} // namespace

std::unique_ptr<AudioDevice> openSdlDevice(Clock& clock, CardSystem system) {
    return std::make_unique<SdlDevice>(clock, std::move(system));
}

std::unique_ptr<AudioDevice> openSdlDevice(Clock& clock) {
    return openSdlDevice(clock, CardSystem{});
}

} // namespace platform::audio
