// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/loader/Libraries.h"

#include <dlfcn.h>

namespace platform::loader {

namespace {

// Debian's names for the versions the game is built against.
constexpr char kFluidSynthSoname[] = "libfluidsynth.so.3";
constexpr char kSdlSoname[] = "libSDL2-2.0.so.0";

// Fills one table of function pointers from one library, all or nothing: call it once for each
// function, then ask done() whether the table may be used.
class Resolver {
public:
    // RTLD_NOW makes a library with unresolved symbols fail here and not at some later call;
    // RTLD_LOCAL keeps its names from serving libraries loaded afterwards.
    explicit Resolver(const char* soname)
        : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)), complete_(handle_ != nullptr) {}

    // The first missing name clears complete_, and the later calls then do nothing, so the
    // remaining pointers stay null.
    template <class Function> void operator()(Function& function, const char* name) {
        if (complete_) {
            function = reinterpret_cast<Function>(dlsym(handle_, name));
            complete_ = function != nullptr;
        }
    }

    // A complete library stays open for good: its functions may be called
    // up to the very end, from threads of its own.
    bool done() {
        if (!complete_ && handle_ != nullptr) {
            dlclose(handle_);
        }
        return complete_;
    }

private:
    void* handle_;
    bool complete_;
};

} // namespace

// Needs locals called library and resolve where it is used. For SDL_SetHint it becomes
// resolve(library.SDL_SetHint, "SDL_SetHint");
#define ZVORTAN_RESOLVE(name) resolve(library.name, #name);

std::optional<FluidSynthLibrary> FluidSynthLibrary::open(const char* soname) {
    FluidSynthLibrary library;
    Resolver resolve(soname);
    ZVORTAN_FLUIDSYNTH_FUNCTIONS(ZVORTAN_RESOLVE)
    return resolve.done() ? std::optional(library) : std::nullopt;
}

std::optional<SdlLibrary> SdlLibrary::open(const char* soname) {
    SdlLibrary library;
    Resolver resolve(soname);
    ZVORTAN_SDL_FUNCTIONS(ZVORTAN_RESOLVE)
    return resolve.done() ? std::optional(library) : std::nullopt;
}

std::optional<SdlPadLibrary> SdlPadLibrary::open(const char* soname) {
    SdlPadLibrary library;
    Resolver resolve(soname);
    ZVORTAN_SDL_PAD_FUNCTIONS(ZVORTAN_RESOLVE)
    return resolve.done() ? std::optional(library) : std::nullopt;
}

#undef ZVORTAN_RESOLVE

// The static is initialised once, even when threads race for it, and a failure is kept like a
// success: a library not found at the first call is not looked for again.
const FluidSynthLibrary* fluidSynthLibrary() {
    static const std::optional<FluidSynthLibrary> library = [] {
        auto opened = FluidSynthLibrary::open(kFluidSynthSoname);
        if (opened) {
            // FluidSynth reports to stderr by default; the game wants none of it.
            for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
                // Done inside the initialiser, so no caller of this function gets the table before
                // the messages are off.
                opened->fluid_set_log_function(level, nullptr, nullptr);
            }
        }
        return opened;
    }();
    return library ? &*library : nullptr;
}

const SdlLibrary* sdlLibrary() {
    static const std::optional<SdlLibrary> library = SdlLibrary::open(kSdlSoname);
    return library ? &*library : nullptr;
}

const SdlPadLibrary* sdlPadLibrary() {
    // The same soname as sdlLibrary's gives the same loaded copy, so both tables work on one SDL
    // state.
    static const std::optional<SdlPadLibrary> library = SdlPadLibrary::open(kSdlSoname);
    return library ? &*library : nullptr;
}

} // namespace platform::loader
