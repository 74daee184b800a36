#include "platform/audio/AudioDevice.h"
#include "platform/audio/Libraries.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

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

// Stands between one opened SDL device's callback and the renderer: once
// shut, the callback renders nothing more, so the device may be closed later.
struct Gate {
    explicit Gate(Renderer& r) : renderer(&r) {}
    Renderer* renderer;
    std::atomic<bool> open{true};
    std::atomic<bool> rendering{false};
};

// SDL calls that open and close devices are made under this lock: closing
// happens on a thread of its own.
std::mutex& sdlLock() {
    static std::mutex lock;
    return lock;
}

// SDL output rendering in its callback. The device is open only between
// start() and stop(): even paused, SDL's thread wakes dozens of times a
// second, so an idle game closes it and shuts the audio system down.
// Closing waits for SDL to drain two buffers, tens of milliseconds, so it is
// done away from the program's thread.
class SdlDevice final : public AudioDevice {
public:
    explicit SdlDevice(Clock& clock) : clock_(clock) {}

    ~SdlDevice() override {
        stop();
        if (closer_.joinable()) {
            closer_.join();
        }
    }

    SdlDevice(const SdlDevice&) = delete;
    SdlDevice& operator=(const SdlDevice&) = delete;

    int sampleRate() const override { return kOutputRate; }

    void start(Renderer& renderer) override {
        if (silent_) {
            silent_->start(renderer);
            return;
        }
        // Usually opened by now, on the thread that loaded the SoundFont.
        sdl_ = sdlLibrary();
        auto gate = std::make_unique<Gate>(renderer);
        if (sdl_ != nullptr) {
            const std::scoped_lock lock(sdlLock());
            id_ = openOutput(*sdl_, gate.get());
            if (id_ != 0) {
                gate_ = std::move(gate);
                sdl_->SDL_PauseAudioDevice(id_, 0);
                return;
            }
        }
        // No card, or it went away: play on at the clock's pace, in silence.
        silent_ = std::make_unique<SilentDevice>(clock_);
        silent_->start(renderer);
    }

    void stop() override {
        if (silent_) {
            silent_->stop();
        }
        if (id_ == 0) {
            return;
        }
        // Shut the gate, then wait out a render already under way: a
        // fraction of a millisecond.
        gate_->open.store(false);
        while (gate_->rendering.load()) {
            std::this_thread::yield();
        }
        if (closer_.joinable()) {
            closer_.join();
        }
        closer_ = std::thread([&sdl = *sdl_, id = id_, gate = std::move(gate_)] {
            const std::scoped_lock lock(sdlLock());
            // Waits for the callback to return and the thread to end.
            sdl.SDL_CloseAudioDevice(id);
            sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
        });
        id_ = 0;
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
    static void callback(void* opaque, Uint8* stream, int bytes) {
        Gate& gate = *static_cast<Gate*>(opaque);
        // Marked before the gate is looked at, so stop() either sees this
        // render or this render sees the gate shut.
        gate.rendering.store(true);
        if (gate.open.load()) {
            gate.renderer->render(reinterpret_cast<float*>(stream), bytes / kBytesPerFrame);
        } else {
            std::memset(stream, 0, static_cast<std::size_t>(bytes));
        }
        gate.rendering.store(false);
    }

    static SDL_AudioDeviceID openOutput(const SdlLibrary& sdl, Gate* gate) {
        // Ctrl+C and friends belong to the program, not to SDL.
        sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdl.SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, kAppName);
        if (sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            return 0;
        }
        SDL_AudioSpec want{};
        want.freq = kOutputRate;
        want.format = AUDIO_F32SYS;
        want.channels = kChannels;
        want.samples = kDeviceBufferFrames;
        want.callback = &SdlDevice::callback;
        want.userdata = gate;
        SDL_AudioSpec have{};
        // No allowed changes: SDL converts to whatever the card really runs at.
        const SDL_AudioDeviceID id = sdl.SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id == 0) {
            sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        return id;
    }

    Clock& clock_;
    const SdlLibrary* sdl_ = nullptr;
    SDL_AudioDeviceID id_ = 0;
    std::unique_ptr<Gate> gate_;           // the open device's
    std::thread closer_;                   // closing the last device
    std::unique_ptr<SilentDevice> silent_; // set once SDL has failed to open
};

} // namespace

std::unique_ptr<AudioDevice> openSdlDevice(Clock& clock) {
    return std::make_unique<SdlDevice>(clock);
}

} // namespace platform::audio
