// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// SDL's own virtual pads, for tests: a device the library maps to a game
// controller as it would a real one.

#include <SDL.h>

#include <dlfcn.h>

#include <type_traits>

// The few SDL calls that make and drive a virtual pad, from the library the
// game opens.
struct VirtualPads {
    // decltype takes each signature from the SDL header without calling the function, so the tests
    // need not link against SDL for it.
    decltype(&SDL_JoystickAttachVirtualEx) attach = nullptr;
    decltype(&SDL_JoystickDetachVirtual) detach = nullptr;
    decltype(&SDL_JoystickOpen) open = nullptr;
    decltype(&SDL_JoystickClose) close = nullptr;
    decltype(&SDL_JoystickInstanceID) instance = nullptr;
    decltype(&SDL_NumJoysticks) count = nullptr;
    decltype(&SDL_JoystickGetDeviceInstanceID) deviceInstance = nullptr;
    decltype(&SDL_JoystickSetVirtualButton) setButton = nullptr;
    decltype(&SDL_JoystickSetVirtualAxis) setAxis = nullptr;

    // Resolved once, on the first call, and shared by every pad. The library is never closed, so
    // the pointers stay valid.
    static const VirtualPads& get() {
        static const VirtualPads pads = [] {
            VirtualPads p;
            // Opening a library that is already loaded yields the same copy, so a pad attached
            // here appears in the device list the game reads.
            void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!sdl) {
                return p;
            }
            auto resolve = [sdl](auto& f, const char* name) {
                f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(sdl, name));
            };
            resolve(p.attach, "SDL_JoystickAttachVirtualEx");
            resolve(p.detach, "SDL_JoystickDetachVirtual");
            resolve(p.open, "SDL_JoystickOpen");
            resolve(p.close, "SDL_JoystickClose");
            resolve(p.instance, "SDL_JoystickInstanceID");
            resolve(p.count, "SDL_NumJoysticks");
            resolve(p.deviceInstance, "SDL_JoystickGetDeviceInstanceID");
            resolve(p.setButton, "SDL_JoystickSetVirtualButton");
            resolve(p.setAxis, "SDL_JoystickSetVirtualAxis");
            return p;
        }();
        return pads;
    }
};

// One pad the player plugs in and pulls out.
class VirtualPad {
public:
    VirtualPad() {
        const VirtualPads& sdl = VirtualPads::get();
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // The MAX values are one past the last axis and button, so each enum value is a valid
        // index on the pad.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test pad";
        const int index = sdl.attach(&desc);
        // A negative index means attaching failed; joystick_ then stays null and plugged() returns
        // false.
        if (index >= 0) {
            joystick_ = sdl.open(index);
        }
    }
    ~VirtualPad() { unplug(); }
    // A copy would close the same joystick a second time.
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool plugged() const { return joystick_ != nullptr; }

    // Needs a plugged pad. SDL applies the new state at its next joystick update, not at once.
    void button(SDL_GameControllerButton b, bool down) {
        VirtualPads::get().setButton(joystick_, b, down ? SDL_PRESSED : SDL_RELEASED);
    }
    // Values must lie within -32768 to 32767; the cast would wrap 40000 to -25536.
    void stick(int x, int y) {
        VirtualPads::get().setAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, Sint16(x));
        VirtualPads::get().setAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, Sint16(y));
    }

    void unplug() {
        if (!joystick_) {
            return;
        }
        const VirtualPads& sdl = VirtualPads::get();
        // Taken while the joystick is open. Device indexes shift as pads come and go, so the pad
        // is found again by its instance id, not by the index attach returned.
        const SDL_JoystickID id = sdl.instance(joystick_);
        for (int i = 0; i < sdl.count(); ++i) {
            if (sdl.deviceInstance(i) == id) {
                sdl.detach(i);
                break;
            }
        }
        sdl.close(joystick_);
        // Makes a second call do nothing, as when the destructor follows an explicit unplug.
        joystick_ = nullptr;
    }

private:
    SDL_Joystick* joystick_ = nullptr;
};

