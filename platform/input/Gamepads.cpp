// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input/Gamepads.h"

#include "platform/base/Clock.h"
#include "platform/input/KeyMap.h"
#include "platform/loader/DeviceThread.h"
#include "platform/loader/Libraries.h"

#include <QGuiApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QStyleHints>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Turns gamepad states into key presses by polling SDL on the clock. Set-up runs through one
// runner and its outcome comes back through another; from then on a folder watch triggers a look,
// and each read drops gone pads, opens new ones and passes their states to PadKeys. The clock
// timer runs only while a pad is open or a look lasts. All of this shares one State, which
// background jobs hold only weakly.
constexpr char kInputFolder[] = "/dev/input";
// Where the input folder appears, on a system that has none yet.
constexpr char kDeviceFolder[] = "/dev";
// A desktop that does not say how its keys repeat gets these: a common
// delay and Qt's own default rate of 30 a second.
constexpr int kDefaultRepeatDelayMs = 500;
constexpr int kDefaultRepeatRate = 30;

PadRepeat desktopRepeat() {
    // Qt says how fast keys repeat but not after how long.
    const int rate = QGuiApplication::styleHints()->keyboardAutoRepeatRate();
    // The rate is turned into a gap in milliseconds: 30 a second gives 1000 / 30 = 33. A rate of 0
    // or less would break the division, so the default replaces it.
    return {kDefaultRepeatDelayMs, 1000 / (rate > 0 ? rate : kDefaultRepeatRate)};
}

// Tells when a device node comes, goes or changes its permissions under
// /dev/input, through inotify: nothing runs until the kernel has news.
class DeviceWatch {
public:
    // If inotify can't start there is no notifier and `changed` is never called, but the object is
    // still valid.
    explicit DeviceWatch(std::function<void()> changed) : changed_(std::move(changed)) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            return;
        }
        watchInputs();
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
    }
    ~DeviceWatch() {
        // The notifier goes before the descriptor it listens on is closed, so it never watches a
        // closed or reused number.
        notifier_.reset();
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

private:
    void watchInputs() {
        if (inputs_ >= 0) {
            return;
        }
        inputs_ = inotify_add_watch(
            fd_, kInputFolder, IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM);
        // The parent folder is watched only when the input folder can't be, and only once; drain
        // then tries the input folder again after each change.
        if (inputs_ < 0 && devices_ < 0) {
            devices_ = inotify_add_watch(fd_, kDeviceFolder, IN_CREATE | IN_MOVED_TO);
        }
    }

    void drain() {
        alignas(inotify_event) char buffer[4096];
        // The events themselves don't matter, only that some came. They must be read until the
        // non-blocking read finds none, or the notifier would fire again at once for the same
        // news.
        while (::read(fd_, buffer, sizeof buffer) > 0) {
        }
        watchInputs();
        changed_();
    }

    std::function<void()> changed_;
    int fd_ = -1;
    int inputs_ = -1;
    int devices_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace

// Held by a shared_ptr so that the set-up jobs can keep a weak one and notice when the Gamepads
// object is gone.
struct Gamepads::State {
    State(Clock& clock, Send send, Runner setUp, Runner back)
        : clock(clock), send(std::move(send)), setUp(std::move(setUp)), back(std::move(back)),
          repeat(desktopRepeat()) {}

    struct Pad {
        SDL_GameController* controller;
        // SDL's instance id, which stays with the pad while it is connected; the device index used
        // for opening can shift as others come and go.
        SDL_JoystickID id;
        PadKeys keys;
    };

    void look();
    void read();
    void readPad(Pad& pad);
    void closeGone();
    void openNew();
    void keepReading(bool wanted);
    void press(PadKey key, bool down, bool autoRepeat);

    Clock& clock;
    Send send;
    Runner setUp;
    Runner back;
    PadRepeat repeat;
    const loader::SdlPadLibrary* sdl = nullptr;
    std::vector<Pad> pads;
    // 0 means no clock timer is running.
    TimerId reading = 0;
    // Clock time up to which reading goes on even with no pad open; a new look moves it further
    // out.
    std::int64_t lookUntil = 0;
    std::unique_ptr<DeviceWatch> watch;
    // Set by the first start and not cleared, so later calls do nothing, even while set-up is
    // still under way.
    bool starting = false;
};

void Gamepads::State::look() {
    lookUntil = clock.now() + kLookMs;
    keepReading(true);
}

void Gamepads::State::keepReading(bool wanted) {
    if (wanted && reading == 0) {
        reading = clock.start(kReadMs, [this] { read(); });
    } else if (!wanted && reading != 0) {
        clock.stop(std::exchange(reading, 0));
    }
}

void Gamepads::State::read() {
    // Finds new devices, drops gone ones and reads the open ones' states.
    sdl->SDL_JoystickUpdate();
    // Gone pads leave the list before new ones are added, so the loop below reads only pads that
    // were attached at this check.
    closeGone();
    openNew();
    for (Pad& pad : pads) {
        readPad(pad);
    }
    // After a change at 10000 ms with no pad found, reading goes on until 13000 and then stops. An
    // open pad keeps it going beyond that.
    keepReading(!pads.empty() || clock.now() < lookUntil);
}

void Gamepads::State::readPad(Pad& pad) {
    SDL_GameController* c = pad.controller;
    auto button = [&](SDL_GameControllerButton b) {
        return sdl->SDL_GameControllerGetButton(c, b) != 0;
    };
    PadState state;
    state.left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    state.right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    state.up = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
    state.down = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    state.a = button(SDL_CONTROLLER_BUTTON_A);
    state.b = button(SDL_CONTROLLER_BUTTON_B);
    state.start = button(SDL_CONTROLLER_BUTTON_START);
    state.back = button(SDL_CONTROLLER_BUTTON_BACK);
    state.stickX = sdl->SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    state.stickY = sdl->SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    pad.keys.update(state, clock.now(), [this](PadKey key, bool down, bool autoRepeat) {
        press(key, down, autoRepeat);
    });
}

void Gamepads::State::closeGone() {
    for (auto it = pads.begin(); it != pads.end();) {
        if (sdl->SDL_GameControllerGetAttached(it->controller)) {
            ++it;
            continue;
        }
        // Keys still held are let go first; an unplugged pad sends no release of its own, and they
        // would stay down.
        it->keys.releaseAll(
            [this](PadKey key, bool down, bool autoRepeat) { press(key, down, autoRepeat); });
        sdl->SDL_GameControllerClose(it->controller);
        it = pads.erase(it);
    }
}

void Gamepads::State::openNew() {
    const int count = sdl->SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const SDL_JoystickID id = sdl->SDL_JoystickGetDeviceInstanceID(i);
        // Every read walks all devices, so pads already open are skipped by id to avoid opening
        // them twice.
        const bool known =
            std::any_of(pads.begin(), pads.end(), [id](const Pad& p) { return p.id == id; });
        if (known || !sdl->SDL_IsGameController(i)) {
            continue;
        }
        // A pad that fails to open isn't recorded, so the next read tries it again.
        if (SDL_GameController* controller = sdl->SDL_GameControllerOpen(i)) {
            pads.push_back(Pad{controller, id, PadKeys(repeat)});
        }
    }
}

void Gamepads::State::press(PadKey key, bool down, bool autoRepeat) {
    send(qtKeyFor(key), down, autoRepeat);
}

Gamepads::Gamepads(Clock& clock, Send send, Runner setUp, Runner back)
    : state_(std::make_shared<State>(clock, std::move(send), std::move(setUp), std::move(back))) {
    if (!state_->setUp) {
        state_->setUp = loader::deviceThread();
    }
    if (!state_->back) {
        state_->back = [](Job job) {
            QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection);
        };
    }
}

Gamepads::~Gamepads() {
    // The clock's callback and the watch both hold a raw pointer to the state, so both are stopped
    // before the pads are closed.
    state_->keepReading(false);
    state_->watch.reset();
    // SDL itself stays up, as it does for the sound: its quit belongs on the
    // device thread, which the end of the run does not wait for.
    for (auto& pad : state_->pads) {
        state_->sdl->SDL_GameControllerClose(pad.controller);
    }
}

void Gamepads::start() {
    if (state_->starting || state_->sdl) {
        return;
    }
    state_->starting = true;
    std::weak_ptr<State> weak = state_;
    // Copied out because the state, and its own runner with it, may be gone by the time the job
    // ends.
    Runner back = state_->back;
    state_->setUp([weak, back] {
        const loader::SdlPadLibrary* sdl = loader::sdlPadLibrary();
        bool up = false;
        if (sdl) {
            // SDL would otherwise turn Ctrl+C into an event nobody reads.
            sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            up = sdl->SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
            if (up) {
                // The pads are read, not listened to: no queue of their events.
                sdl->SDL_JoystickEventState(SDL_IGNORE);
                sdl->SDL_GameControllerEventState(SDL_IGNORE);
            }
        }
        // The state is touched only in this second job, not during set-up, so its fields need no
        // lock.
        back([weak, sdl, up] {
            auto state = weak.lock();
            // When set-up fails `sdl` stays null: ready() stays false and devicesChanged() does
            // nothing.
            if (!state || !up) {
                return;
            }
            // Must be set before the watch exists and before the first read, as reading calls
            // through it unchecked.
            state->sdl = sdl;
            // A raw pointer is enough, since the state owns the watch; a shared_ptr here would
            // make the state keep itself alive.
            State* s = state.get();
            state->watch = std::make_unique<DeviceWatch>([s] { s->look(); });
            // Pads already plugged in were found by the set-up.
            s->read();
        });
    });
}

void Gamepads::devicesChanged() {
    // Changes before set-up is done can be ignored, because its first read lists the devices
    // anyway.
    if (state_->sdl) {
        state_->look();
    }
}

bool Gamepads::ready() const {
    return state_->sdl != nullptr;
}

int Gamepads::openPads() const {
    return static_cast<int>(state_->pads.size());
}

bool Gamepads::reading() const {
    return state_->reading != 0;
}

PadRepeat Gamepads::repeat() const {
    return state_->repeat;
}

} // namespace platform
