// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/audio/AudioDevice.h"
#include "platform/loader/DeviceThread.h"
#include "platform/loader/Libraries.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform::audio {

// What the SDL device needs beyond the program's clock: where its blocking
// calls run, the SDL it calls, what changes when a card or a sound server
// appears, and the real time its stall watch goes by. Tests put fakes in.
struct CardSystem {
    loader::Background post = loader::deviceThread();
    const loader::SdlLibrary* (*sdl)() = loader::sdlLibrary;
    std::function<std::uint64_t()> outlets = loader::soundOutletsStamp;
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
};

std::unique_ptr<AudioDevice> openSdlDevice(Clock& clock, CardSystem system);

} // namespace platform::audio
