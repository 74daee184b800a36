// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/private/SoundFontSlot.h"

#include "platform/audio/private/SoundFont.h"

#include <utility>

namespace platform::audio {

// Loads a SoundFont once and builds synths from it in tasks given to background_, which must run
// them one at a time, in posting order: font_ passes between them without a lock.
SoundFontSlot::SoundFontSlot(std::string path, loader::Background background)
    : path_(std::move(path)), background_(std::move(background)) {}

void SoundFontSlot::loadSoon() {
    // Stays set even if the load fails, so no later call retries it.
    if (std::exchange(requested_, true)) {
        return;
    }
    background_([self = shared_from_this()] {
        // A missing or broken font leaves the music silent, nothing more.
        self->font_ = SoundFont::load(self->path_);
    });
}

void SoundFontSlot::makeSynth(int sampleRate, std::shared_ptr<SynthSlot> slot) {
    loadSoon();
    background_([self = shared_from_this(), sampleRate, slot = std::move(slot)] {
        if (self->font_) {
            slot->synth = MidiSynth::create(self->font_, sampleRate);
        }
        // Set with or without a synth; the release makes slot->synth visible to an acquire load
        // that sees true.
        slot->done.store(true, std::memory_order_release);
        if (slot->whenDone) {
            slot->whenDone();
        }
    });
}

} // namespace platform::audio
