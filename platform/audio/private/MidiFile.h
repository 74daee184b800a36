// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/Translation.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::audio {

// Messages for MIDI files that can't be used, in the manner of the sound
// system's own, translated where the sound's error box shows them.
constexpr std::string_view kNotMidiMessage =
    mark("Error box/sound reason", "Not a standard MIDI file").source;
constexpr std::string_view kTruncatedMidiMessage =
    mark("Error box/sound reason", "MIDI file is truncated").source;
constexpr std::string_view kCorruptMidiMessage =
    mark("Error box/sound reason", "MIDI file is corrupt").source;
constexpr std::string_view kTooLongMidiMessage =
    mark("Error box/sound reason", "MIDI file is too long").source;

// Status bytes, high nibble for channel messages (the low one is the channel).
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kKeyPressure = 0xA0;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::uint8_t kChannelPressure = 0xD0;
constexpr std::uint8_t kPitchBend = 0xE0;
constexpr std::uint8_t kSysex = 0xF0;
constexpr std::uint8_t kKindMask = 0xF0;
constexpr std::uint8_t kChannelMask = 0x0F;

// One channel message or system exclusive, timed in output frames.
struct MidiEvent {
    std::int64_t frame = 0;
    std::uint8_t status = 0; // 0x80-0xEF, or 0xF0 for system exclusive
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t sysexOffset = 0; // into MidiSong::sysex, without F0 and F7
    std::uint32_t sysexLength = 0;
};

// Every track of a file merged into one time-ordered list.
struct MidiSong {
    std::vector<MidiEvent> events;
    std::vector<char> sysex;
    // Frame of the last event of any track, end-of-track markers included.
    std::int64_t length = 0;
};

bool looksLikeMidi(const std::vector<std::uint8_t>& head);

// Parses a standard MIDI file (or one wrapped in RIFF RMID) and times it at
// `sampleRate` through its tempo map. Throws SoundOpenError, also for a song
// past limits::kMaxMidiEvents or kMaxMidiSeconds.
MidiSong parseMidi(const std::vector<std::uint8_t>& bytes, int sampleRate);

} // namespace platform::audio
