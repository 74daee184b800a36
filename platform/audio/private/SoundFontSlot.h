// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/loader/DeviceThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace platform::audio {

class MidiSynth;
class SoundFont;

// A synth being made for one tune: filled in on the background, then marked
// done; the tune's render side reads it only after that.
struct SynthSlot {
    std::unique_ptr<MidiSynth> synth; // null if none could be made
    std::atomic<bool> done{false};
    std::function<void()> whenDone; // set before it is asked for; called on the background
};

// The engine's SoundFont, which every MIDI source asks directly. The font is
// loaded, and the tunes' synths are made, on the background, one job after
// another: a synth asked for after the font finds it loaded or known missing.
class SoundFontSlot : public std::enable_shared_from_this<SoundFontSlot> {
public:
    SoundFontSlot(std::string path, loader::Background background);

    // Starts loading the font unless it has been asked for already.
    // Program thread only.
    void loadSoon();

    // Makes a synth at `sampleRate` into `slot` once the font is in; without
    // a font the slot is marked done with no synth. Program thread only.
    void makeSynth(int sampleRate, std::shared_ptr<SynthSlot> slot);

private:
    std::string path_;
    loader::Background background_;
    bool requested_ = false;                // program thread
    std::shared_ptr<const SoundFont> font_; // background only
};

} // namespace platform::audio
