// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, as a MIDI file: a song in time order within the limits, or
// SoundOpenError; never a crash.
#include "platform/audio/private/MidiFile.h"
#include "platform/base/Errors.h"
#include "platform/base/Limits.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kOutputRate = 48000;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    // The engine stops reading a file past this size.
    if (static_cast<std::int64_t>(size) > limits::kMaxMidiFileBytes) {
        return -1;
    }
    const std::vector<std::uint8_t> bytes(data, data + size);
    try {
        const audio::MidiSong song = audio::parseMidi(bytes, kOutputRate);
        check(static_cast<std::int64_t>(song.events.size()) <= limits::kMaxMidiEvents);
        check(song.length >= 0 &&
              song.length <= std::int64_t{limits::kMaxMidiSeconds} * kOutputRate);
        std::int64_t last = 0;
        for (const audio::MidiEvent& event : song.events) {
            check(event.frame >= last && event.frame <= song.length);
            last = event.frame;
            check(event.status >= audio::kNoteOff && event.data1 < 0x80 && event.data2 < 0x80);
            check(std::size_t{event.sysexOffset} + event.sysexLength <= song.sysex.size());
        }
    } catch (const SoundOpenError&) {
    }
    return 0;
}
