// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/private/SoundFont.h"

#include <map>
#include <mutex>

namespace platform::audio {

namespace {

// Four tunes may play at once, each with its own synth; game music rarely
// holds more than a few dozen notes.
constexpr int kMidiPolyphony = 64;
// Puts a full arrangement roughly level with the sound effects.
constexpr double kMidiGain = 0.3;
constexpr double kReverbRoomSize = 0.4;
constexpr double kReverbDamping = 0.4;
constexpr double kReverbWidth = 0.5;
constexpr double kReverbLevel = 0.5;
// The font's owner never plays a note.
constexpr int kOwnerPolyphony = 1;

std::map<std::string, std::shared_ptr<const SoundFont>>& loadedFonts() {
    // Never destroyed: exit() may come while the device thread is
    // loading a font into it.
    static auto* const fonts = new std::map<std::string, std::shared_ptr<const SoundFont>>;
    return *fonts;
}

} // namespace

std::shared_ptr<const SoundFont> SoundFont::load(const std::string& path) {
    // Engines may load from their own threads. (A mutex has nothing to tear
    // down at exit.)
    static std::mutex loading;
    const std::scoped_lock lock(loading);
    const loader::FluidSynthLibrary* library = loader::fluidSynthLibrary();
    if (library == nullptr) {
        return nullptr;
    }
    const loader::FluidSynthLibrary& fs = *library;
    auto& fonts = loadedFonts();
    if (const auto found = fonts.find(path); found != fonts.end()) {
        return found->second;
    }
    // Only the file's header is read here. Garbage handed to sfload would go
    // on to libinstpatch, which complains through GLib where we can't quiet it.
    if (fs.fluid_is_soundfont(path.c_str()) == 0) {
        return nullptr;
    }
    std::shared_ptr<SoundFont> loaded(new SoundFont(fs));
    loaded->settings_ = fs.new_fluid_settings();
    if (loaded->settings_ == nullptr) {
        return nullptr;
    }
    fs.fluid_settings_setint(loaded->settings_, "synth.polyphony", kOwnerPolyphony);
    fs.fluid_settings_setint(loaded->settings_, "synth.reverb.active", 0);
    fs.fluid_settings_setint(loaded->settings_, "synth.chorus.active", 0);
    // Locking 6 MB of samples in memory fails under ordinary limits and only logs.
    fs.fluid_settings_setint(loaded->settings_, "synth.lock-memory", 0);
    loaded->owner_ = fs.new_fluid_synth(loaded->settings_);
    if (loaded->owner_ == nullptr) {
        return nullptr;
    }
    const int id = fs.fluid_synth_sfload(loaded->owner_, path.c_str(), 0);
    if (id == FLUID_FAILED) {
        return nullptr;
    }
    loaded->font_ = fs.fluid_synth_get_sfont_by_id(loaded->owner_, id);
    if (loaded->font_ == nullptr) {
        return nullptr;
    }
    fonts.emplace(path, loaded);
    return loaded;
}

SoundFont::~SoundFont() {
    if (owner_ != nullptr) {
        fs_.delete_fluid_synth(owner_);
    }
    if (settings_ != nullptr) {
        fs_.delete_fluid_settings(settings_);
    }
}

std::unique_ptr<MidiSynth> MidiSynth::create(std::shared_ptr<const SoundFont> font,
                                             int sampleRate) {
    std::unique_ptr<MidiSynth> made(new MidiSynth(std::move(font)));
    const loader::FluidSynthLibrary& fs = made->fluidSynth();
    made->settings_ = fs.new_fluid_settings();
    if (made->settings_ == nullptr) {
        return nullptr;
    }
    fluid_settings_t* settings = made->settings_;
    fs.fluid_settings_setnum(settings, "synth.sample-rate", sampleRate);
    // Only the mixer's render side ever calls it.
    fs.fluid_settings_setint(settings, "synth.threadsafe-api", 0);
    fs.fluid_settings_setint(settings, "synth.polyphony", kMidiPolyphony);
    fs.fluid_settings_setnum(settings, "synth.gain", kMidiGain);
    fs.fluid_settings_setint(settings, "synth.reverb.active", 1);
    fs.fluid_settings_setnum(settings, "synth.reverb.room-size", kReverbRoomSize);
    fs.fluid_settings_setnum(settings, "synth.reverb.damp", kReverbDamping);
    fs.fluid_settings_setnum(settings, "synth.reverb.width", kReverbWidth);
    fs.fluid_settings_setnum(settings, "synth.reverb.level", kReverbLevel);
    fs.fluid_settings_setint(settings, "synth.chorus.active", 0);
    made->synth_ = fs.new_fluid_synth(settings);
    if (made->synth_ == nullptr) {
        return nullptr;
    }
    if (fs.fluid_synth_add_sfont(made->synth_, made->font_->font()) == FLUID_FAILED) {
        return nullptr;
    }
    made->borrowing_ = true;
    return made;
}

MidiSynth::~MidiSynth() {
    const loader::FluidSynthLibrary& fs = fluidSynth();
    if (synth_ != nullptr) {
        // Hand the font back first: deleting the synth would free it otherwise.
        // Its voices still hold samples until the synth goes, which is fine
        // since font_ keeps the owner alive until after that.
        if (borrowing_) {
            fs.fluid_synth_remove_sfont(synth_, font_->font());
        }
        fs.delete_fluid_synth(synth_);
    }
    if (settings_ != nullptr) {
        fs.delete_fluid_settings(settings_);
    }
}

} // namespace platform::audio
