#include "platform/audio/AudioDevice.h"

#include <SDL.h>
#include <memory>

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
constexpr char kAppName[] = "Z-VORTAN 99";

// SDL output rendering in its callback. The device is open only between
// start() and stop(): even paused, SDL's thread wakes dozens of times a
// second, so an idle game closes it and shuts the audio system down.
class SdlDevice final : public AudioDevice {
public:
    explicit SdlDevice(Clock& clock) : clock_(clock) {}

    ~SdlDevice() override { close(); }

    SdlDevice(const SdlDevice&) = delete;
    SdlDevice& operator=(const SdlDevice&) = delete;

    int sampleRate() const override { return kOutputRate; }

    void start(Renderer& renderer) override {
        if (silent_) {
            silent_->start(renderer);
            return;
        }
        renderer_ = &renderer;
        id_ = openOutput(this);
        if (id_ != 0) {
            SDL_PauseAudioDevice(id_, 0);
            return;
        }
        // No card, or it went away: play on at the clock's pace, in silence.
        silent_ = std::make_unique<SilentDevice>(clock_);
        silent_->start(renderer);
    }

    void stop() override {
        if (silent_) {
            silent_->stop();
        }
        close();
    }

    void catchUp() override {
        if (silent_) {
            silent_->catchUp();
        }
    }

    bool pulledByCaller() const override { return silent_ != nullptr; }

    int servicePeriodMs() const override {
        return silent_ ? silent_->servicePeriodMs() : kServicePeriodMs;
    }

    int latencyFrames() const override { return silent_ ? 0 : kDeviceBufferFrames; }

private:
    static void callback(void* self, Uint8* stream, int bytes) {
        static_cast<SdlDevice*>(self)->renderer_->render(reinterpret_cast<float*>(stream),
                                                         bytes / kBytesPerFrame);
    }

    void close() {
        if (id_ != 0) {
            // Waits for the callback to return and the thread to end.
            SDL_CloseAudioDevice(id_);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            id_ = 0;
        }
    }

    static SDL_AudioDeviceID openOutput(SdlDevice* self) {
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
        want.callback = &SdlDevice::callback;
        want.userdata = self;
        SDL_AudioSpec have{};
        // No allowed changes: SDL converts to whatever the card really runs at.
        const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        return id;
    }

    Clock& clock_;
    Renderer* renderer_ = nullptr;
    SDL_AudioDeviceID id_ = 0;
    std::unique_ptr<SilentDevice> silent_; // set once SDL has failed to open
};

} // namespace

std::unique_ptr<AudioDevice> openSdlDevice(Clock& clock) {
    return std::make_unique<SdlDevice>(clock);
}

} // namespace platform::audio
