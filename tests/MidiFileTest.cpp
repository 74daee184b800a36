// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI parser, fed files built in memory: how long a song lasts, and
// what a broken or oversized file is told apart by.
#include "platform/audio/private/MidiFile.h"

#include "SoundFiles.h"
#include "platform/base/Errors.h"
#include "platform/base/Limits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::SoundOpenError;
using platform::audio::parseMidi;
namespace limits = platform::limits;
using namespace soundfiles;

constexpr int kRate = 44100;
// At the default 120 bpm a quarter is half a second.
constexpr int kQuarterFrames = kRate / 2;

struct MidiLengthCase {
    std::string name;
    Bytes file;
    std::int64_t frames;
};

// Names the case in the test list, not its bytes.
void PrintTo(const MidiLengthCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<MidiLengthCase> midiLengths() {
    // Tempo lives in the first track, notes in the second, as sequencers
    // write them: 96 ticks at 1 s per quarter, then 192 at 0.25 s per quarter.
    const Bytes tempoChange = smf({Track().tempo(0, 1000000).tempo(96, 250000).end(),
                                   Track().at(0, noteOn(60)).at(288, noteOff(60)).end()});
    // SMPTE 25 fps x 40 ticks per frame: 1000 ticks a second.
    const Bytes smpte =
        smf({Track().at(0, noteOn(60)).at(1500, noteOff(60)).end()}, 0xE728 /* -25, 40 */);
    const Bytes busyTrack =
        smf({Track()
                 .at(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}) // GM system on
                 .at(0, {0xFF, 0x01, 0x04, 'i', 'n', 't', 'r'})     // text
                 .at(0, {0xB0, 0x07, 100})
                 .at(0, {0x0A, 64}) // running status: another controller
                 .at(0, noteOn(60))
                 .at(48, {0x3C, 0})                     // running status note-on, velocity 0
                 .at(0, {0xFF, 0x59, 0x02, 0x00, 0x00}) // key signature
                 .at(48, {0xE0, 0x00, 0x40})
                 .end()},
            kDivision, 0);
    return {
        {"DefaultTempo", chordTune(0, 5), 5 * kQuarterFrames},
        {"TempoChangeInAnotherTrack", tempoChange, kRate * 3 / 2},
        {"EndMarkerAfterTheLastNote", smf({Track().at(0, noteOn(60)).at(96, noteOff(60)).end(96)}),
         2 * kQuarterFrames},
        {"SmpteTiming", smpte, kRate * 3 / 2},
        {"RunningStatusSysexAndMeta", busyTrack, kQuarterFrames},
        {"RiffWrapped", riffWrapped(chordTune(1, 2)), 3 * kQuarterFrames},
        {"EmptySong", smf({Track().end()}), 0},
        {"AsManyEventsAsAllowed", busyTune(limits::kMaxMidiEvents - 1), kQuarterFrames},
        {"AnHourLong", smf({Track().at(0, noteOn(60)).at(7200 * kDivision, noteOff(60)).end()}),
         std::int64_t{3600} * kRate},
    };
}

class MidiLength : public ::testing::TestWithParam<MidiLengthCase> {};

TEST_P(MidiLength, isTheTimeOfTheLastEvent) {
    EXPECT_EQ(parseMidi(GetParam().file, kRate).length, GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(MidiFile, MidiLength, ::testing::ValuesIn(midiLengths()),
                         [](const auto& info) { return info.param.name; });

struct BadMidiCase {
    std::string name;
    Bytes file;
    std::string message;
};

void PrintTo(const BadMidiCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<BadMidiCase> badMidis() {
    const Bytes goodMidi = chordTune(0, 1);
    return {
        {"HeaderCut", Bytes(goodMidi.begin(), goodMidi.begin() + 10), "MIDI file is truncated"},
        {"TrackCut", Bytes(goodMidi.begin(), goodMidi.end() - 3), "MIDI file is truncated"},
        {"TrackMissing", smf({Track().end()}, kDivision, 1, 2), "MIDI file is truncated"},
        {"NoTracks", smf({}, kDivision, 1, 0), "Not a standard MIDI file"},
        {"ZeroDivision", smf({Track().end()}, 0), "Not a standard MIDI file"},
        {"DataWithoutStatus", smf({Track().at(0, {0x3C, 0x40}).end()}), "MIDI file is corrupt"},
        {"DeltaTooLong", smf({Track().raw({0x81, 0x81, 0x81, 0x81, 0x01}).end()}),
         "MIDI file is corrupt"},
        {"EventPastTrackEnd", smf({Track().at(0, {0x90, 0x3C})}), "MIDI file is corrupt"},
        {"MetaPastTrackEnd", smf({Track().raw({0x00, 0xFF, 0x01, 0x40, 'x'})}),
         "MIDI file is corrupt"},

        // Past the limits: as broken as any other file, however valid.
        {"FourMillionEvents", busyTune(4'000'000), "MIDI file is too long"},
        {"OneEventTooMany", busyTune(limits::kMaxMidiEvents), "MIDI file is too long"},
        // 7200 quarters at the default 120 bpm is the hour; one more is too long.
        {"OverAnHour", smf({Track().at(0, noteOn(60)).at(7201 * kDivision, noteOff(60)).end()}),
         "MIDI file is too long"},
    };
}

class BadMidi : public ::testing::TestWithParam<BadMidiCase> {};

TEST_P(BadMidi, throwsTheSoundSystemsMessage) {
    try {
        parseMidi(GetParam().file, kRate);
        FAIL() << "parsed " << GetParam().name;
    } catch (const SoundOpenError& error) {
        EXPECT_EQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(MidiFile, BadMidi, ::testing::ValuesIn(badMidis()),
                         [](const auto& info) { return info.param.name; });

} // namespace
