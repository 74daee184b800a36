#pragma once

#include "platform/audio/MidiFile.h"
#include "platform/audio/Mixer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace platform::audio {

class SoundFont;

// Where the engine's SoundFont stands. Shared by the engine, the thread that
// loads the font and the MIDI voices, so a voice outliving the engine still
// finds it.
struct SoundFontSlot {
    enum class State { NotRequested, Loading, Loaded, Unavailable };
    std::atomic<State> state = State::NotRequested;
    std::shared_ptr<const SoundFont> font; // set before state turns Loaded
};

// Reads and checks the file's header now; decodes it, as stereo at
// `outputRate`, when it is first prepared to play. Throws SoundOpenError with
// libsndfile's message.
std::unique_ptr<Source> openWave(const std::string& path, int outputRate);

// Waits while the font is loading; without a font it plays silence at the
// right pace, so its end still comes on time. `firstPlay` runs when it is
// first prepared to play.
std::unique_ptr<Source> makeMidiSource(MidiSong song, std::shared_ptr<SoundFontSlot> font,
                                       int outputRate, std::function<void()> firstPlay = {});

} // namespace platform::audio
