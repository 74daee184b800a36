// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/SoundFont.h"
#include "platform/audio/SoundFontSlot.h"
#include "platform/audio/Sources.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace platform::audio {

namespace {

constexpr int kChannels = 2;
constexpr int kAllMidiChannels = -1;
constexpr int kPitchBendShift = 7;
// Below this (about -80 dBFS) a synth with no voice left has rung out; it
// then stays silent without rendering until the next event.
constexpr float kRungOut = 1e-4f;
// A stretch this long tells a rung-out synth from a zero crossing.
constexpr int kRungOutFrames = 64;

// Plays a parsed song on its own synth. We sequence the events ourselves
// rather than through fluid_player: the song's frames are then the voice's
// frames exactly, stopping and seeking need no player state, and the end
// comes at the last event instead of when the player notices it.
class MidiSource final : public Source {
public:
    MidiSource(MidiSong song, std::shared_ptr<SoundFontSlot> font, int outputRate)
        : song_(std::move(song)), font_(std::move(font)), rate_(outputRate) {}

    // Opened at start-up, a tune may not play for a while: its synth, and
    // the font if nothing has asked for it before, are asked for at its
    // first play.
    void prepare() override {
        if (!synthSlot_) {
            synthSlot_ = std::make_shared<SynthSlot>();
            font_->makeSynth(rate_, synthSlot_);
        }
    }

    std::int64_t length() const override { return song_.length; }

    bool ready() const override {
        return synthSlot_ && synthSlot_->done.load(std::memory_order_acquire);
    }

    void render(float* stereo, int frames) override;

    void moveTo(std::int64_t frame) override {
        cursor_ = frame;
        inStep_ = false;
    }

    // Nothing renders while stopped; on resume the chase silences the notes
    // and reverb left from before, so nothing hangs over.
    void halt() override { inStep_ = false; }

private:
    bool haveSynth();
    void chase();
    void send(const MidiEvent& event);

    MidiSong song_;
    std::shared_ptr<SoundFontSlot> font_;
    int rate_;
    std::shared_ptr<SynthSlot> synthSlot_; // set at the first prepare()
    MidiSynth* synth_ = nullptr;           // the slot's, once it is done
    std::int64_t cursor_ = 0;
    std::size_t next_ = 0; // first event not yet sent
    bool inStep_ = false;  // the synth's state matches cursor_
    bool quiet_ = false;   // no voice and no tail: nothing to render
};

void MidiSource::render(float* stereo, int frames) {
    if (!haveSynth()) {
        std::fill_n(stereo, frames * kChannels, 0.0f);
        cursor_ += frames;
        return;
    }
    if (!inStep_) {
        chase();
    }
    const FluidSynthLibrary& fs = synth_->fluidSynth();
    fluid_synth_t* synth = synth_->get();
    int done = 0;
    while (done < frames) {
        while (next_ < song_.events.size() && song_.events[next_].frame <= cursor_) {
            send(song_.events[next_++]);
        }
        const std::int64_t nextEvent = next_ < song_.events.size()
                                           ? song_.events[next_].frame
                                           : std::numeric_limits<std::int64_t>::max();
        // Events land between writes; FluidSynth applies them on its next
        // 64-frame block, as its own player does.
        const int count =
            static_cast<int>(std::min<std::int64_t>(frames - done, nextEvent - cursor_));
        float* out = stereo + done * kChannels;
        if (quiet_ || fs.fluid_synth_write_float(synth, count, out, 0, kChannels, out, 1,
                                                 kChannels) != FLUID_OK) {
            std::fill_n(out, count * kChannels, 0.0f);
        } else if (count >= kRungOutFrames && fs.fluid_synth_get_active_voice_count(synth) == 0) {
            quiet_ = std::all_of(out, out + count * kChannels,
                                 [](float sample) { return std::fabs(sample) < kRungOut; });
        }
        done += count;
        cursor_ += count;
    }
}

// The mixer renders a source only once it is ready, so the slot is done.
bool MidiSource::haveSynth() {
    if (synth_ == nullptr && synthSlot_ && synthSlot_->synth) {
        synth_ = synthSlot_->synth.get();
        inStep_ = false;
    }
    return synth_ != nullptr;
}

// Puts the synth in the state the song has reached at cursor_: instruments,
// controllers and bends replayed, no notes sounding.
void MidiSource::chase() {
    // The reset alone lets notes ring out through their release, and sounds
    // off alone leaves the reverb's tail: together they give true silence.
    const FluidSynthLibrary& fs = synth_->fluidSynth();
    fs.fluid_synth_system_reset(synth_->get());
    fs.fluid_synth_all_sounds_off(synth_->get(), kAllMidiChannels);
    next_ = 0;
    for (; next_ < song_.events.size() && song_.events[next_].frame < cursor_; ++next_) {
        const MidiEvent& event = song_.events[next_];
        const std::uint8_t kind = event.status & kKindMask;
        if (kind != kNoteOn && kind != kNoteOff && kind != kKeyPressure) {
            send(event);
        }
    }
    inStep_ = true;
    // Sounds off leaves nothing ringing.
    quiet_ = true;
}

// The synth may refuse an event (no such preset, say); the song goes on.
void MidiSource::send(const MidiEvent& event) {
    const FluidSynthLibrary& fs = synth_->fluidSynth();
    fluid_synth_t* synth = synth_->get();
    quiet_ = false;
    const int channel = event.status & kChannelMask;
    switch (event.status & kKindMask) {
    case kNoteOff:
        fs.fluid_synth_noteoff(synth, channel, event.data1);
        break;
    case kNoteOn:
        fs.fluid_synth_noteon(synth, channel, event.data1, event.data2);
        break;
    case kKeyPressure:
        fs.fluid_synth_key_pressure(synth, channel, event.data1, event.data2);
        break;
    case kControlChange:
        fs.fluid_synth_cc(synth, channel, event.data1, event.data2);
        break;
    case kProgramChange:
        fs.fluid_synth_program_change(synth, channel, event.data1);
        break;
    case kChannelPressure:
        fs.fluid_synth_channel_pressure(synth, channel, event.data1);
        break;
    case kPitchBend:
        fs.fluid_synth_pitch_bend(synth, channel, event.data1 | event.data2 << kPitchBendShift);
        break;
    case kSysex:
        fs.fluid_synth_sysex(synth, song_.sysex.data() + event.sysexOffset,
                             static_cast<int>(event.sysexLength), nullptr, nullptr, nullptr, 0);
        break;
    default:
        break;
    }
}

} // namespace

std::unique_ptr<Source> makeMidiSource(MidiSong song, std::shared_ptr<SoundFontSlot> font,
                                       int outputRate) {
    return std::make_unique<MidiSource>(std::move(song), std::move(font), outputRate);
}

} // namespace platform::audio
