// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/private/RenderAhead.h"
#include "platform/audio/private/SoundFont.h"
#include "platform/audio/private/SoundFontSlot.h"
#include "platform/audio/private/Sources.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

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
constexpr int kGenerationShift = 48;
constexpr std::uint64_t kFrameMask = (std::uint64_t{1} << kGenerationShift) - 1;

// Plays a parsed song on its own synth. We sequence the events ourselves
// rather than through fluid_player: the song's frames are then the voice's
// frames exactly, stopping and seeking need no player state, and the end
// comes at the last event instead of when the player notices it. Used only
// on the render-ahead thread.
class Sequencer {
public:
    explicit Sequencer(const MidiSong& song) : song_(song) {}

    void setSynth(MidiSynth* synth) { synth_ = synth; }

    void render(float* stereo, int frames);

    // The synth is put in the state the song has reached at `frame` by the
    // next render: nothing from before sounds on.
    void moveTo(std::int64_t frame) {
        cursor_ = frame;
        inStep_ = false;
    }

private:
    void chase();
    void send(const MidiEvent& event);

    const MidiSong& song_;
    MidiSynth* synth_ = nullptr;
    std::int64_t cursor_ = 0;
    std::size_t next_ = 0; // first event not yet sent
    bool inStep_ = false;  // the synth's state matches cursor_
    bool quiet_ = false;   // no voice and no tail: nothing to render
};

// A tune whose synth renders ahead, on the render-ahead thread, into a ring
// that the render side only copies from. Each restart (a seek, a stop, a
// card that fell behind) starts a new generation from a frame; what the ring
// still holds of older ones is passed over.
class MidiSource final : public Source, public AheadJob {
public:
    MidiSource(MidiSong song, std::shared_ptr<SoundFontSlot> font,
               std::shared_ptr<RenderAhead> ahead, int outputRate)
        : song_(std::move(song)), font_(std::move(font)), ahead_(std::move(ahead)),
          rate_(outputRate), sequencer_(song_), chunks_(kChunks) {}

    ~MidiSource() override {
        if (synthSlot_) {
            ahead_->remove(this);
        }
    }

    MidiSource(const MidiSource&) = delete;
    MidiSource& operator=(const MidiSource&) = delete;

    // Opened at start-up, a tune may not play for a while: its synth, and
    // the font if nothing has asked for it before, are asked for at its
    // first play.
    void prepare() override {
        if (!synthSlot_) {
            synthSlot_ = std::make_shared<SynthSlot>();
            // Its first frames are rendered as soon as it is made.
            synthSlot_->whenDone = [ahead = ahead_] { ahead->wake(); };
            font_->makeSynth(rate_, synthSlot_);
            ahead_->add(this);
        }
    }

    std::int64_t length() const override { return song_.length; }

    bool ready(bool live) const override;
    void render(float* stereo, int frames, bool live) override;

    void moveTo(std::int64_t frame) override {
        cursor_ = frame;
        restart();
    }

    // Nothing renders while stopped; on resume the chase silences the notes
    // and reverb left from before, so nothing hangs over.
    void halt() override { restart(); }

    bool renderAhead() override;

private:
    // About 12 ms each, 93 ms in all: four times a card's buffer.
    static constexpr int kChunkFrames = 512;
    static constexpr std::uint32_t kChunks = 8;

    struct Chunk {
        std::array<float, kChunkFrames * kChannels> samples{};
        std::int64_t start = 0;
        int frames = 0;
        std::uint16_t generation = 0;
    };

    bool synthDone() const {
        return synthSlot_ && synthSlot_->done.load(std::memory_order_acquire);
    }
    void restart();
    void pop(std::uint32_t head);

    MidiSong song_;
    std::shared_ptr<SoundFontSlot> font_;
    std::shared_ptr<RenderAhead> ahead_;
    int rate_;
    std::shared_ptr<SynthSlot> synthSlot_; // set at the first prepare()

    // Render side.
    std::int64_t cursor_ = 0;
    std::uint16_t generation_ = 0;

    // Render-ahead thread.
    Sequencer sequencer_;
    bool haveSynth_ = false;
    std::uint16_t aheadGeneration_ = 0;
    std::int64_t aheadCursor_ = 0;

    // The generation asked for (16 bits) and the frame it starts at (48).
    std::atomic<std::uint64_t> request_{0};
    // One producer (the render-ahead thread), one consumer (the render side).
    std::vector<Chunk> chunks_;
    // 32 bits, so that the render side can wait on the tail.
    std::atomic<std::uint32_t> head_{0}; // next to copy from
    std::atomic<std::uint32_t> tail_{0}; // next to fill
};

bool MidiSource::ready(bool live) const {
    if (!synthDone()) {
        return false;
    }
    if (!live || !synthSlot_->synth) {
        return true;
    }
    // On the card's thread a start waits for its first frames, so that it
    // is heard whole.
    const std::uint32_t tail = tail_.load(std::memory_order_acquire);
    for (std::uint32_t at = head_.load(std::memory_order_relaxed); at != tail; ++at) {
        if (chunks_[at % kChunks].generation == generation_) {
            return true;
        }
    }
    ahead_->wake();
    return false;
}

void MidiSource::render(float* stereo, int frames, bool live) {
    if (!synthSlot_->synth) {
        // No font: silence, at the pace of the music.
        std::fill_n(stereo, frames * kChannels, 0.0f);
        cursor_ += frames;
        return;
    }
    int done = 0;
    while (done < frames) {
        const std::uint32_t head = head_.load(std::memory_order_relaxed);
        const std::uint32_t tail = tail_.load(std::memory_order_acquire);
        if (head == tail) {
            if (live) {
                break;
            }
            ahead_->wake();
            tail_.wait(tail, std::memory_order_acquire);
            continue;
        }
        const Chunk& chunk = chunks_[head % kChunks];
        const std::int64_t end = chunk.start + chunk.frames;
        if (chunk.generation != generation_ || end <= cursor_) {
            pop(head);
            continue;
        }
        if (chunk.start > cursor_) {
            break;
        }
        const auto offset = static_cast<int>(cursor_ - chunk.start);
        const int count = std::min(frames - done, chunk.frames - offset);
        std::copy_n(chunk.samples.data() + offset * kChannels, count * kChannels,
                    stereo + done * kChannels);
        done += count;
        cursor_ += count;
        if (cursor_ >= end) {
            pop(head);
        }
    }
    if (done < frames) {
        // The card caught up with the rendering: silence for the rest, and
        // the rendering starts afresh from where the voice now is.
        std::fill_n(stereo + done * kChannels, (frames - done) * kChannels, 0.0f);
        cursor_ += frames - done;
        restart();
    }
}

// The render-ahead thread sleeps only with the ring full, so waking it
// once the ring is half empty is enough, and it then fills it in one go.
void MidiSource::pop(std::uint32_t head) {
    head_.store(head + 1, std::memory_order_release);
    if (tail_.load(std::memory_order_relaxed) - (head + 1) <= kChunks / 2) {
        ahead_->wake();
    }
}

void MidiSource::restart() {
    ++generation_;
    request_.store(static_cast<std::uint64_t>(generation_) << kGenerationShift |
                       static_cast<std::uint64_t>(cursor_),
                   std::memory_order_release);
    // What the ring holds now is of older generations.
    head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release);
    ahead_->wake();
}

bool MidiSource::renderAhead() {
    if (!synthDone() || !synthSlot_->synth) {
        return false;
    }
    if (!haveSynth_) {
        sequencer_.setSynth(synthSlot_->synth.get());
        haveSynth_ = true;
    }
    const std::uint64_t request = request_.load(std::memory_order_acquire);
    const auto generation = static_cast<std::uint16_t>(request >> kGenerationShift);
    if (generation != aheadGeneration_) {
        aheadGeneration_ = generation;
        aheadCursor_ = static_cast<std::int64_t>(request & kFrameMask);
        sequencer_.moveTo(aheadCursor_);
    }
    const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
    if (aheadCursor_ >= song_.length || tail - head_.load(std::memory_order_acquire) >= kChunks) {
        return false;
    }
    Chunk& chunk = chunks_[tail % kChunks];
    chunk.frames =
        static_cast<int>(std::min<std::int64_t>(kChunkFrames, song_.length - aheadCursor_));
    sequencer_.render(chunk.samples.data(), chunk.frames);
    chunk.start = aheadCursor_;
    chunk.generation = generation;
    aheadCursor_ += chunk.frames;
    tail_.store(tail + 1, std::memory_order_release);
    tail_.notify_all();
    return true;
}

void Sequencer::render(float* stereo, int frames) {
    if (!inStep_) {
        chase();
    }
    const loader::FluidSynthLibrary& fs = synth_->fluidSynth();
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

// Puts the synth in the state the song has reached at cursor_: instruments,
// controllers and bends replayed, no notes sounding.
void Sequencer::chase() {
    // The reset alone lets notes ring out through their release, and sounds
    // off alone leaves the reverb's tail: together they give true silence.
    const loader::FluidSynthLibrary& fs = synth_->fluidSynth();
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
void Sequencer::send(const MidiEvent& event) {
    const loader::FluidSynthLibrary& fs = synth_->fluidSynth();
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
                                       std::shared_ptr<RenderAhead> ahead, int outputRate) {
    return std::make_unique<MidiSource>(std::move(song), std::move(font), std::move(ahead),
                                        outputRate);
}

} // namespace platform::audio
