// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/private/MidiFile.h"

#include "platform/base/Errors.h"
#include "platform/base/Limits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

namespace platform::audio {

namespace {

constexpr std::uint32_t kDefaultTempo = 500000; // microseconds per quarter note: 120 bpm
constexpr long double kMicrosPerSecond = 1e6L;
constexpr int kMaxVlqBytes = 4;
constexpr std::size_t kHeaderBytes = 6;
constexpr std::size_t kRiffHeaderBytes = 12;

constexpr std::uint8_t kStatusBit = 0x80;
constexpr std::uint8_t kSysexEscape = 0xF7;
constexpr std::uint8_t kMeta = 0xFF;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kMetaTempo = 0x51;

// SMPTE frame rates a time division may name; 29 means 29.97 drop-frame.
constexpr int kSmpte24 = 24;
constexpr int kSmpte25 = 25;
constexpr int kSmpte29 = 29;
constexpr int kSmpte30 = 30;
constexpr long double kDropFrameRate = 30000.0L / 1001.0L;

[[noreturn]] void fail(std::string_view message) {
    throw SoundOpenError(std::string(message));
}

// Bounds-checked big-endian reading; running off the end fails with `overrun`.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, std::string_view overrun)
        : bytes_(bytes), overrun_(overrun) {}

    bool atEnd() const { return pos_ == bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - pos_; }

    std::uint8_t byte() {
        need(1);
        return bytes_[pos_++];
    }

    std::uint32_t u16() {
        const std::uint32_t high = byte();
        return high << 8 | byte();
    }

    std::uint32_t u32() {
        const std::uint32_t high = u16();
        return high << 16 | u16();
    }

    std::uint32_t u32le() {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            value |= static_cast<std::uint32_t>(byte()) << shift;
        }
        return value;
    }

    std::uint32_t vlq() {
        std::uint32_t value = 0;
        for (int i = 0; i < kMaxVlqBytes; ++i) {
            const std::uint8_t b = byte();
            value = value << 7 | (b & 0x7F);
            if ((b & kStatusBit) == 0) {
                return value;
            }
        }
        fail(kCorruptMidiMessage);
    }

    std::span<const std::uint8_t> take(std::size_t count) {
        need(count);
        const auto part = bytes_.subspan(pos_, count);
        pos_ += count;
        return part;
    }

    bool takeTag(const char (&tag)[5]) {
        const auto got = take(4);
        return std::memcmp(got.data(), tag, 4) == 0;
    }

private:
    void need(std::size_t count) const {
        if (count > remaining()) {
            fail(overrun_);
        }
    }

    std::span<const std::uint8_t> bytes_;
    std::string_view overrun_;
    std::size_t pos_ = 0;
};

struct TempoChange {
    std::int64_t tick;
    std::uint32_t microsPerQuarter;
};

// What the tracks hold, timed in ticks until the tempo map is known.
struct Collected {
    std::vector<MidiEvent> events; // `frame` holds the tick for now
    std::vector<TempoChange> tempos;
    std::vector<char> sysex;
    std::int64_t endTick = 0;
    // Counts every event of every track, meta events too, so that neither
    // memory nor time grows past the limit however the file is made.
    std::int64_t eventsLeft = limits::kMaxMidiEvents;
};

bool hasTwoDataBytes(std::uint8_t status) {
    const std::uint8_t kind = status & kKindMask;
    return kind != kProgramChange && kind != kChannelPressure;
}

std::uint8_t dataByte(Reader& track) {
    const std::uint8_t b = track.byte();
    if ((b & kStatusBit) != 0) {
        fail(kCorruptMidiMessage);
    }
    return b;
}

void parseTrack(Reader track, Collected& out) {
    std::int64_t tick = 0;
    std::uint8_t running = 0;
    // A track without an end marker ends with its chunk; players accept that.
    while (!track.atEnd()) {
        if (--out.eventsLeft < 0) {
            fail(kTooLongMidiMessage);
        }
        tick += track.vlq();
        const std::uint8_t lead = track.byte();
        if (lead == kMeta) {
            const std::uint8_t type = track.byte();
            const auto data = track.take(track.vlq());
            if (type == kMetaEndOfTrack) {
                break;
            }
            if (type == kMetaTempo) {
                if (data.size() < 3) {
                    fail(kCorruptMidiMessage);
                }
                const std::uint32_t tempo =
                    static_cast<std::uint32_t>(data[0]) << 16 | data[1] << 8 | data[2];
                if (tempo == 0) {
                    fail(kCorruptMidiMessage);
                }
                out.tempos.push_back({tick, tempo});
            }
            continue;
        }
        if (lead == kSysex || lead == kSysexEscape) {
            auto data = track.take(track.vlq());
            // Escapes carry arbitrary bytes for other devices; only real
            // system exclusive messages reach the synth.
            if (lead == kSysex) {
                if (!data.empty() && data.back() == kSysexEscape) {
                    data = data.first(data.size() - 1);
                }
                MidiEvent event;
                event.frame = tick;
                event.status = kSysex;
                event.sysexOffset = static_cast<std::uint32_t>(out.sysex.size());
                event.sysexLength = static_cast<std::uint32_t>(data.size());
                out.sysex.insert(out.sysex.end(), data.begin(), data.end());
                out.events.push_back(event);
            }
            continue;
        }
        MidiEvent event;
        event.frame = tick;
        if ((lead & kStatusBit) != 0) {
            if (lead >= kSysex) {
                fail(kCorruptMidiMessage); // real-time and common messages have no place in a file
            }
            running = lead;
            event.data1 = dataByte(track);
        } else {
            if (running == 0) {
                fail(kCorruptMidiMessage);
            }
            event.data1 = lead;
        }
        // Meta and sysex events are meant to cancel running status, but files
        // that keep using it after them exist and play elsewhere.
        event.status = running;
        if (hasTwoDataBytes(running)) {
            event.data2 = dataByte(track);
        }
        out.events.push_back(event);
    }
    out.endTick = std::max(out.endTick, tick);
}

// Ticks to output frames, through the tempo changes of every track.
class TempoMap {
public:
    TempoMap(std::uint32_t division, std::vector<TempoChange> tempos, int sampleRate)
        : rate_(sampleRate) {
        if ((division & 0x8000) != 0) {
            const int fps = -static_cast<std::int8_t>(division >> 8);
            const int ticksPerFrame = static_cast<int>(division & 0xFF);
            if ((fps != kSmpte24 && fps != kSmpte25 && fps != kSmpte29 && fps != kSmpte30) ||
                ticksPerFrame == 0) {
                fail(kNotMidiMessage);
            }
            const long double frameRate = fps == kSmpte29 ? kDropFrameRate : fps;
            smpteTicksPerSecond_ = frameRate * ticksPerFrame;
            return;
        }
        if (division == 0) {
            fail(kNotMidiMessage);
        }
        ticksPerQuarter_ = division;
        std::stable_sort(
            tempos.begin(), tempos.end(),
            [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        segments_.push_back({0, 0.0L, kDefaultTempo});
        for (const TempoChange& change : tempos) {
            const Segment& last = segments_.back();
            const long double at =
                last.micros + static_cast<long double>(change.tick - last.tick) * last.tempo;
            segments_.push_back({change.tick, at, change.microsPerQuarter});
        }
    }

    // Ticks must be asked for in order.
    std::int64_t frameAt(std::int64_t tick) {
        long double seconds = 0;
        if (smpteTicksPerSecond_ > 0) {
            seconds = tick / smpteTicksPerSecond_;
        } else {
            while (next_ + 1 < segments_.size() && segments_[next_ + 1].tick <= tick) {
                ++next_;
            }
            const Segment& s = segments_[next_];
            // Microseconds times ticks-per-quarter, kept whole for as long as possible.
            const long double scaled = s.micros + static_cast<long double>(tick - s.tick) * s.tempo;
            seconds = scaled / (ticksPerQuarter_ * kMicrosPerSecond);
        }
        if (seconds > limits::kMaxMidiSeconds) {
            fail(kTooLongMidiMessage);
        }
        return std::llround(seconds * rate_);
    }

private:
    struct Segment {
        std::int64_t tick;
        long double micros; // at `tick`, times ticks per quarter
        std::uint32_t tempo;
    };

    int rate_;
    long double smpteTicksPerSecond_ = 0;
    long double ticksPerQuarter_ = 0;
    std::vector<Segment> segments_;
    std::size_t next_ = 0;
};

// The standard MIDI file inside a RIFF RMID wrapper, or the bytes as they are.
std::span<const std::uint8_t> unwrapRiff(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kRiffHeaderBytes || std::memcmp(bytes.data(), "RIFF", 4) != 0) {
        return bytes;
    }
    Reader riff(bytes, kTruncatedMidiMessage);
    riff.take(kRiffHeaderBytes);
    while (riff.remaining() > 0) {
        const bool isData = riff.takeTag("data");
        const std::uint32_t size = riff.u32le();
        const auto body = riff.take(size);
        if (isData) {
            return body;
        }
        if ((size & 1) != 0 && riff.remaining() > 0) {
            riff.take(1); // chunks are padded to even sizes
        }
    }
    fail(kNotMidiMessage);
}

} // namespace

bool looksLikeMidi(const std::vector<std::uint8_t>& head) {
    if (head.size() >= 4 && std::memcmp(head.data(), "MThd", 4) == 0) {
        return true;
    }
    return head.size() >= kRiffHeaderBytes && std::memcmp(head.data(), "RIFF", 4) == 0 &&
           std::memcmp(head.data() + 8, "RMID", 4) == 0;
}

MidiSong parseMidi(const std::vector<std::uint8_t>& bytes, int sampleRate) {
    const auto smf = unwrapRiff(bytes);
    if (smf.size() < 4 || std::memcmp(smf.data(), "MThd", 4) != 0) {
        fail(kNotMidiMessage);
    }
    Reader file(smf, kTruncatedMidiMessage);
    file.take(4);
    const std::uint32_t headerSize = file.u32();
    if (headerSize < kHeaderBytes) {
        fail(kNotMidiMessage);
    }
    Reader header(file.take(headerSize), kTruncatedMidiMessage);
    const std::uint32_t format = header.u16();
    const std::uint32_t trackCount = header.u16();
    const std::uint32_t division = header.u16();
    if (format > 2 || trackCount == 0) {
        fail(kNotMidiMessage);
    }

    Collected collected;
    std::uint32_t tracksRead = 0;
    while (tracksRead < trackCount) {
        const bool isTrack = file.takeTag("MTrk");
        const auto body = file.take(file.u32());
        // Unknown chunks are allowed and skipped.
        if (isTrack) {
            // Inside a chunk of known size, running off its end is corruption.
            parseTrack(Reader(body, kCorruptMidiMessage), collected);
            ++tracksRead;
        }
    }

    // Same-tick events keep their track order, as a sequencer plays them.
    std::stable_sort(collected.events.begin(), collected.events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.frame < b.frame; });
    TempoMap tempoMap(division, std::move(collected.tempos), sampleRate);
    MidiSong song;
    for (MidiEvent& event : collected.events) {
        event.frame = tempoMap.frameAt(event.frame);
    }
    song.length = tempoMap.frameAt(collected.endTick);
    song.events = std::move(collected.events);
    song.sysex = std::move(collected.sysex);
    return song;
}

} // namespace platform::audio
