#include "platform/audio/AudioDevice.h"

#include <SDL.h>
#include <algorithm>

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
// thread; SDL's own thread only drains the queue.
class SdlDevice final : public AudioDevice {
public:
    explicit SdlDevice(SDL_AudioDeviceID id) : id_(id) {}

    ~SdlDevice() override {
        SDL_CloseAudioDevice(id_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    SdlDevice(const SdlDevice&) = delete;
    SdlDevice& operator=(const SdlDevice&) = delete;

    int sampleRate() const override { return kOutputRate; }

    int framesWanted() override {
        constexpr int target = kOutputRate * kQueueTargetMs / 1000;
        return std::max(0, target - framesPending());
    }

    void write(const float* stereo, int frames) override {
        // A refused write only loses these few milliseconds of sound.
        SDL_QueueAudio(id_, stereo, static_cast<Uint32>(frames) * kBytesPerFrame);
    }

    void setActive(bool active) override { SDL_PauseAudioDevice(id_, active ? 0 : 1); }

    int framesPending() const override {
        return static_cast<int>(SDL_GetQueuedAudioSize(id_) / kBytesPerFrame);
    }

private:
    SDL_AudioDeviceID id_;
};

} // namespace

std::unique_ptr<AudioDevice> openSdlDevice() {
    // Ctrl+C and friends belong to the program, not to SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, kAppName);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return nullptr;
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
        return nullptr;
    }
    // Devices open paused; the mixer unpauses while something plays.
    return std::make_unique<SdlDevice>(id);
}

} // namespace platform::audio
