// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/loader/SoundMessages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>

namespace platform::loader {

namespace {

// The library SDL's ALSA driver opens too: the same soname is the same copy,
// so the handler set here is the one SDL's opens report through.
constexpr char kAlsaSoname[] = "libasound.so.2";

// alsa/error.h's, declared here so that the build needs no ALSA headers.
using AlsaHandler = void (*)(const char* file, int line, const char* function, int error,
                             const char* format, ...);
using AlsaSetHandler = int (*)(AlsaHandler handler);
using AlsaErrorText = const char* (*)(int error);
using AlsaForgetConfig = int (*)();

std::atomic<bool> spoken{false};
AlsaErrorText errorText = nullptr;
AlsaForgetConfig forgetConfig = nullptr;

// As ALSA's own handler prints, the first time only.
void alsaMessage(const char* file, int line, const char* function, int error, const char* format,
                 ...) {
    if (spoken.exchange(true, std::memory_order_relaxed)) {
        return;
    }
    std::fprintf(stderr, "ALSA lib %s:%i:(%s) ", file, line, function);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    if (error != 0 && errorText != nullptr) {
        std::fprintf(stderr, ": %s", errorText(error));
    }
    std::fputc('\n', stderr);
}

void takeAlsaMessages() {
    // Kept open for good: SDL may call into it up to the very end.
    void* alsa = dlopen(kAlsaSoname, RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) {
        return;
    }
    const auto setHandler =
        reinterpret_cast<AlsaSetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler == nullptr) {
        dlclose(alsa);
        return;
    }
    errorText = reinterpret_cast<AlsaErrorText>(dlsym(alsa, "snd_strerror"));
    forgetConfig = reinterpret_cast<AlsaForgetConfig>(dlsym(alsa, "snd_config_update_free_global"));
    setHandler(&alsaMessage);
}

} // namespace

void quietSoundLibraries() {
    // Only ever on the device thread, so plain statics will do.
    static bool tried = false;
    if (!tried) {
        tried = true;
        takeAlsaMessages();
    }
    // Held open here, ALSA no longer goes when SDL lets it go, and would
    // keep the configuration it read at the first open: a sound server
    // started since, which ALSA's default reaches only once it runs, would
    // never be found. Nothing plays through ALSA between two opens.
    if (forgetConfig != nullptr) {
        forgetConfig();
    }
}

} // namespace platform::loader
