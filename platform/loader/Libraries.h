// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>
#include <fluidsynth.h>
#include <optional>

// FluidSynth and SDL are opened at run time rather than linked: loading them
// and everything they pull in (sound servers, GLib, instrument patches) would
// otherwise hold up the first window. Their headers still give the types.

namespace platform::loader {

// Every FluidSynth function the game calls.
#define ZVORTAN_FLUIDSYNTH_FUNCTIONS(X)                                                            \
    X(fluid_set_log_function)                                                                      \
    X(fluid_is_soundfont)                                                                          \
    X(new_fluid_settings)                                                                          \
    X(delete_fluid_settings)                                                                       \
    X(fluid_settings_setint)                                                                       \
    X(fluid_settings_setnum)                                                                       \
    X(new_fluid_synth)                                                                             \
    X(delete_fluid_synth)                                                                          \
    X(fluid_synth_sfload)                                                                          \
    X(fluid_synth_get_sfont_by_id)                                                                 \
    X(fluid_synth_add_sfont)                                                                       \
    X(fluid_synth_remove_sfont)                                                                    \
    X(fluid_synth_write_float)                                                                     \
    X(fluid_synth_get_active_voice_count)                                                          \
    X(fluid_synth_system_reset)                                                                    \
    X(fluid_synth_all_sounds_off)                                                                  \
    X(fluid_synth_noteoff)                                                                         \
    X(fluid_synth_noteon)                                                                          \
    X(fluid_synth_key_pressure)                                                                    \
    X(fluid_synth_cc)                                                                              \
    X(fluid_synth_program_change)                                                                  \
    X(fluid_synth_channel_pressure)                                                                \
    X(fluid_synth_pitch_bend)                                                                      \
    X(fluid_synth_sysex)

// Every SDL function the game calls.
#define ZVORTAN_SDL_FUNCTIONS(X)                                                                   \
    X(SDL_SetHint)                                                                                 \
    X(SDL_InitSubSystem)                                                                           \
    X(SDL_QuitSubSystem)                                                                           \
    X(SDL_OpenAudioDevice)                                                                         \
    X(SDL_PauseAudioDevice)                                                                        \
    X(SDL_GetAudioDeviceStatus)                                                                    \
    X(SDL_CloseAudioDevice)

// Every SDL function the gamepads call. A table of its own: an SDL without
// them still plays the sound.
#define ZVORTAN_SDL_PAD_FUNCTIONS(X)                                                               \
    X(SDL_SetHint)                                                                                 \
    X(SDL_InitSubSystem)                                                                           \
    X(SDL_JoystickEventState)                                                                      \
    X(SDL_GameControllerEventState)                                                                \
    X(SDL_JoystickUpdate)                                                                          \
    X(SDL_NumJoysticks)                                                                            \
    X(SDL_IsGameController)                                                                        \
    X(SDL_JoystickGetDeviceInstanceID)                                                             \
    X(SDL_GameControllerOpen)                                                                      \
    X(SDL_GameControllerClose)                                                                     \
    X(SDL_GameControllerGetAttached)                                                               \
    X(SDL_GameControllerGetButton)                                                                 \
    X(SDL_GameControllerGetAxis)

#define ZVORTAN_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;

struct FluidSynthLibrary {
    ZVORTAN_FLUIDSYNTH_FUNCTIONS(ZVORTAN_LIBRARY_FUNCTION)

    // Nothing unless the library opens and has every function.
    static std::optional<FluidSynthLibrary> open(const char* soname);
};

struct SdlLibrary {
    ZVORTAN_SDL_FUNCTIONS(ZVORTAN_LIBRARY_FUNCTION)

    static std::optional<SdlLibrary> open(const char* soname);
};

struct SdlPadLibrary {
    ZVORTAN_SDL_PAD_FUNCTIONS(ZVORTAN_LIBRARY_FUNCTION)

    static std::optional<SdlPadLibrary> open(const char* soname);
};

#undef ZVORTAN_LIBRARY_FUNCTION

// Opened on first use, from whichever thread gets there first, and kept for
// the rest of the run. Null if missing or incomplete: the game then goes on
// as without a SoundFont, or without a sound card.
const FluidSynthLibrary* fluidSynthLibrary();
const SdlLibrary* sdlLibrary();
const SdlPadLibrary* sdlPadLibrary();

} // namespace platform::loader
