#include "platform/audio/AudioDevice.h"

#include <SDL.h>
#include <algorithm>
#include <memory>

namespace platform::audio {

namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * static_cast<int>(sizeof(float));
// Frames SDL hands the card at a time; the queue below must stay above it.
constexpr Uint16 kDeviceBufferFrames = 512;
// What the mixer keeps queued: enough to ride out a late timer, short enough
// that a sound effect still feels immediate.
constexpr int kQueueTargetMs = 60;
constexpr char kAppName[] = "Z-VORTAN 99";

// Queue-fed SDL output: no callback, so all mixing stays on the program's
// thread; SDL's own thread only drains the queue. The device is open only
// while something plays: even paused, SDL's thread wakes dozens of times a
// second, so an idle game closes it and shuts the audio system down.
class SdlDevice final : public AudioDevice {
public:
    explicit SdlDevice(Clock& clock) : clock_(clock) {}

    ~SdlDevice() override { close(); }

    SdlDevice(const SdlDevice&) = delete;
    SdlDevice& operator=(const SdlDevice&) = delete;

    int sampleRate() const override { return kOutputRate; }

    int framesWanted() override {
        if (silent_) {
            return silent_->framesWanted();
        }
        constexpr int target = kOutputRate * kQueueTargetMs / 1000;
        return std::max(0, target - framesPending());
    }

    void write(const float* stereo, int frames) override {
        // A refused write only loses these few milliseconds of sound.
        if (id_ != 0) {
            SDL_QueueAudio(id_, stereo, static_cast<Uint32>(frames) * kBytesPerFrame);
        }
    }

    void setActive(bool active) override {
        if (silent_) {
            silent_->setActive(active);
        } else if (active) {
            open();
        } else {
            close();
        }
    }

    int framesPending() const override {
        return id_ != 0 ? static_cast<int>(SDL_GetQueuedAudioSize(id_) / kBytesPerFrame) : 0;
    }

private:
    void open() {
        if (id_ != 0) {
            return;
        }
        id_ = openOutput();
        if (id_ != 0) {
            SDL_PauseAudioDevice(id_, 0);
            return;
        }
        // No card, or it went away: play on at the clock's pace, in silence.
        silent_ = std::make_unique<SilentDevice>(clock_);
        silent_->setActive(true);
    }

    void close() {
        if (id_ != 0) {
            SDL_CloseAudioDevice(id_);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            id_ = 0;
        }
    }

    static SDL_AudioDeviceID openOutput() {
        // Ctrl+C and friends belong to the program, not to SDL.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, kAppName);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            return 0;
        }
        SDL_AudioSpec want{};
        want.freq = kOutputRate;
        want.format = AUDIO_F32SYS;
        want.channels = kChannels;
        want.samples = kDeviceBufferFrames;
        SDL_AudioSpec have{};
        // No allowed changes: SDL converts to whatever the card really runs at.
        const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        return id;
    }

    Clock& clock_;
    SDL_AudioDeviceID id_ = 0;
    std::unique_ptr<SilentDevice> silent_; // set once SDL has failed to open
};

} // namespace

std::unique_ptr<AudioDevice> openSdlDevice(Clock& clock) {
    return std::make_unique<SdlDevice>(clock);
}

} // namespace platform::audio
