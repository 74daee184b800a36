// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Standard MIDI files and wave files built byte by byte, for the sound tests
// and the fuzzers' seeds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace soundfiles {

using Bytes = std::vector<std::uint8_t>;

// Ticks per quarter note in the tunes below; at the default 120 bpm a
// quarter is half a second.
constexpr int kDivision = 96;

inline void putVlq(Bytes& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    groups[count++] = value & 0x7F;
    while ((value >>= 7) != 0) {
        groups[count++] = 0x80 | (value & 0x7F);
    }
    while (count > 0) {
        out.push_back(groups[--count]);
    }
}

inline void putBe(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

class Track {
public:
    Track& at(std::uint32_t delta, Bytes message) {
        putVlq(bytes_, delta);
        bytes_.insert(bytes_.end(), message.begin(), message.end());
        return *this;
    }
    Track& tempo(std::uint32_t delta, std::uint32_t microsPerQuarter) {
        return at(delta, {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microsPerQuarter >> 16),
                          static_cast<std::uint8_t>(microsPerQuarter >> 8),
                          static_cast<std::uint8_t>(microsPerQuarter)});
    }
    Track& end(std::uint32_t delta = 0) { return at(delta, {0xFF, 0x2F, 0x00}); }
    // Raw bytes, for malformed tracks.
    Track& raw(Bytes bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }

    Bytes chunk() const {
        Bytes out{'M', 'T', 'r', 'k'};
        putBe(out, static_cast<std::uint32_t>(bytes_.size()), 4);
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        return out;
    }

private:
    Bytes bytes_;
};

inline Bytes smf(std::vector<Track> tracks, int division = kDivision, int format = 1,
                 std::optional<int> declaredTracks = std::nullopt) {
    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    putBe(out, static_cast<std::uint32_t>(format), 2);
    putBe(out, static_cast<std::uint32_t>(declaredTracks.value_or(static_cast<int>(tracks.size()))),
          2);
    putBe(out, static_cast<std::uint32_t>(division), 2);
    for (const Track& track : tracks) {
        const Bytes chunk = track.chunk();
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

inline Bytes noteOn(int key) {
    return {0x90, static_cast<std::uint8_t>(key), 100};
}
inline Bytes noteOff(int key) {
    return {0x80, static_cast<std::uint8_t>(key), 0};
}

// An organ holds its level for as long as the key is down, unlike a piano.
constexpr std::uint8_t kOrgan = 19;

// A C major chord held for `quarters` quarter notes after `restQuarters` of silence.
inline Bytes chordTune(int restQuarters, int quarters) {
    Track track;
    track.at(0, {0xC0, kOrgan})
        .at(static_cast<std::uint32_t>(restQuarters * kDivision), noteOn(60));
    track.at(0, noteOn(64)).at(0, noteOn(67));
    track.at(static_cast<std::uint32_t>(quarters * kDivision), noteOff(60));
    track.at(0, noteOff(64)).at(0, noteOff(67)).end();
    return smf({track});
}

// An 8-bit PCM wave as any tool might write it, at whatever rate its header names.
inline Bytes pcm8Wave(std::uint32_t rate, std::uint16_t channels, std::size_t frames) {
    const auto le = [](Bytes& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    const std::uint32_t data = static_cast<std::uint32_t>(frames * channels);
    Bytes out{'R', 'I', 'F', 'F'};
    le(out, 36 + data + (data & 1), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le(out, 16, 4);
    le(out, 1, 2); // PCM
    le(out, channels, 2);
    le(out, rate, 4);
    le(out, rate * channels, 4); // bytes a second
    le(out, channels, 2);        // bytes a frame
    le(out, 8, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    le(out, data, 4);
    out.insert(out.end(), data + (data & 1), 0x80);
    return out;
}

// One track of `events` program changes at tick 0, two bytes each through
// running status, closed by an end marker one quarter later.
inline Bytes busyTune(std::size_t events) {
    Track track;
    track.at(0, {0xC0, kOrgan});
    Bytes body;
    body.reserve(2 * events);
    for (std::size_t i = 1; i < events; ++i) {
        body.insert(body.end(), {0x00, kOrgan});
    }
    track.raw(std::move(body));
    return smf({track.end(kDivision)});
}

inline Bytes riffWrapped(const Bytes& song) {
    Bytes out{'R', 'I', 'F', 'F'};
    const std::uint32_t size = static_cast<std::uint32_t>(4 + 8 + song.size());
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    }
    out.insert(out.end(), {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'});
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(song.size() >> (8 * i)));
    }
    out.insert(out.end(), song.begin(), song.end());
    return out;
}

} // namespace soundfiles
