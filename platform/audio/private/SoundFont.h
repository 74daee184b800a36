// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/loader/Libraries.h"

#include <memory>
#include <string>

namespace platform::audio {

// One loaded SoundFont whose presets and samples every MIDI voice shares.
// FluidSynth deletes the fonts a synth holds along with the synth, so the font
// lives in a silent synth of its own; the voices' synths borrow it and hand it
// back before they are deleted (see MidiSynth).
class SoundFont {
public:
    // Loaded once per path for the whole run of the program, so that later
    // engines (tests make many) find it ready. Null if it can't be loaded,
    // or FluidSynth can't.
    static std::shared_ptr<const SoundFont> load(const std::string& path);

    ~SoundFont();
    SoundFont(const SoundFont&) = delete;
    SoundFont& operator=(const SoundFont&) = delete;

    fluid_sfont_t* font() const { return font_; }
    const loader::FluidSynthLibrary& fluidSynth() const { return fs_; }

private:
    explicit SoundFont(const loader::FluidSynthLibrary& fs) : fs_(fs) {}

    const loader::FluidSynthLibrary& fs_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* owner_ = nullptr;
    fluid_sfont_t* font_ = nullptr; // owned by owner_
};

// A synth playing through a shared SoundFont. It keeps the font alive and
// returns it before deleting itself, so only the font's owner ever frees it.
class MidiSynth {
public:
    // Null if FluidSynth can't make one.
    static std::unique_ptr<MidiSynth> create(std::shared_ptr<const SoundFont> font, int sampleRate);
    ~MidiSynth();
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;

    fluid_synth_t* get() const { return synth_; }
    const loader::FluidSynthLibrary& fluidSynth() const { return font_->fluidSynth(); }

private:
    explicit MidiSynth(std::shared_ptr<const SoundFont> font) : font_(std::move(font)) {}

    std::shared_ptr<const SoundFont> font_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    bool borrowing_ = false;
};

} // namespace platform::audio
