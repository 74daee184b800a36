// SPDX-License-Identifier: GPL-3.0-or-later
// Opening sound files, and playing, stopping and moving through them.

#include "AudioEngineFixture.h"

using namespace audiotest;

namespace {

using Opening = AudioEngineFixture;

constexpr std::size_t kKiB = 1024;

// One file that open() must refuse. An absent content differs from an empty one: std::nullopt
// leaves the path without a file, so the failure comes from the system, while Bytes{} writes a
// file of zero bytes that fails for its format.
struct BadFile {
    std::string name;
    std::string fileName;
    std::optional<Bytes> content; // none: the file doesn't exist
    std::string message;
};

// Names the case in the test list, not its bytes.
void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.name;
}

std::vector<BadFile> badFiles() {
    const std::string text = "Nothing to hear here, just a line of text in a file.";
    const Bytes garbage(text.begin(), text.end());
    const Bytes goodMidi = chordTune(0, 1);
    // The fmt chunk announces 0x10 = 16 bytes, but just two of them (1, 0) follow before the file
    // ends, so reading breaks off inside the chunk and no data chunk is ever reached.
    const Bytes wavHeaderCut{'R', 'I', 'F', 'F', 0x24, 0x10, 0, 0, 'W', 'A', 'V',
                             'E', 'f', 'm', 't', ' ',  0x10, 0, 0, 0,   1,   0};
    return {
        {"MissingWave", "gone.wav", std::nullopt, "System error : No such file or directory."},
        {"MissingMidi", "gone.mid", std::nullopt, "Cannot open file: No such file or directory"},
        {"EmptyWave", "empty.wav", Bytes{}, "Format not recognised."},
        {"EmptyMidi", "empty.mid", Bytes{}, "Not a standard MIDI file"},
        {"GarbageWave", "text.wav", garbage, "Format not recognised."},
        {"GarbageMidi", "text.mid", garbage, "Not a standard MIDI file"},
        {"WaveHeaderCut", "cut.wav", wavHeaderCut, "Error in WAV file. No 'data' chunk marker."},
        // The parser's own messages come through (tests/MidiFileTest.cpp has them all).
        {"MidiTrackCut", "cut.mid", Bytes(goodMidi.begin(), goodMidi.end() - 3),
         "MIDI file is truncated"},

        // Past the limits: as broken as any other file, however valid.
        {"WaveAtOneHertz10KB", "intro1.wav", pcm8Wave(1, 2, 5 * kKiB),
         "Unsupported sample rate : 1 Hz."},
        {"WaveAtOneHertz100KB", "intro1.wav", pcm8Wave(1, 2, 50 * kKiB),
         "Unsupported sample rate : 1 Hz."},
        {"WaveRateJustBelowRange", "low.wav", pcm8Wave(limits::kMinWaveRate - 1, 1, 100),
         "Unsupported sample rate : 3999 Hz."},
        {"WaveRateJustAboveRange", "high.wav", pcm8Wave(limits::kMaxWaveRate + 1, 1, 100),
         "Unsupported sample rate : 192001 Hz."},
        {"WaveOneFrameTooLong", "long.wav",
         pcm8Wave(limits::kMinWaveRate, 1, limits::kMinWaveRate * limits::kMaxWaveSeconds + 1),
         "Sound is longer than 30 seconds."},
        {"WaveWithTooManyChannels", "wide.wav", pcm8Wave(kRate, limits::kMaxWaveChannels + 1, 10),
         "Too many channels specified."},
        {"MidiFileTooBig", "big.mid",
         [] {
             // The tune stays well formed: a chunk of an unknown kind follows its track, with a
             // declared length that matches the zeros after it. The size alone is then at fault,
             // since the padding by itself already equals the limit and the tune and the
             // eight-byte chunk header come on top.
             Bytes song = chordTune(0, 1);
             song.insert(song.end(), {'J', 'u', 'n', 'k'});
             putBe(song, limits::kMaxMidiFileBytes, 4);
             song.resize(song.size() + limits::kMaxMidiFileBytes, 0);
             return song;
         }(),
         "MIDI file is too long"},
    };
}

class OpenFailure : public AudioEngineFixture, public ::testing::WithParamInterface<BadFile> {};

TEST_P(OpenFailure, throwsTheSoundSystemsMessage) {
    const BadFile& bad = GetParam();
    makeEngine();
    // For a missing file only the path is built and nothing is written, which is what brings out
    // the "No such file" messages.
    const std::string file =
        bad.content ? writeFile(bad.fileName, *bad.content) : path(bad.fileName);
    try {
        engine_->open(file);
        // FAIL returns from the test at once. An exception of another type isn't caught below, so
        // it fails the test too.
        FAIL() << "opened " << bad.fileName;
    } catch (const SoundOpenError& error) {
        EXPECT_EQ(error.what(), bad.message);
    }
}

INSTANTIATE_TEST_SUITE_P(AudioEngine, OpenFailure, ::testing::ValuesIn(badFiles()),
                         [](const auto& info) { return info.param.name; });

// Each name carries the other kind's extension, and the lengths tell how the content was read: two
// quarter notes for the tune, and the 100 frames written for the wave, which is already at the
// output rate.
TEST_F(Opening, contentDecidesTheKindNotTheName) {
    makeEngine();
    loadSoundFont();
    Voice& midiNamedWave = open(writeFile("tune.wav", chordTune(0, 2)));
    Voice& waveNamedMidi = open(writeFlatWave("effect.mid", 100, 0.1f, 0.1f));
    EXPECT_EQ(midiNamedWave.length(), 2 * kQuarterFrames);
    EXPECT_EQ(waveNamedMidi.length(), 100);
}

// The expected length is frames * 44100 / rate: 2205 frames at 22050 Hz last a tenth of a second
// and become 4410, and 1920 frames at 192000 Hz become 441. Channels don't count, since a frame
// holds one sample for each of them.
struct WaveLengthCase {
    std::string name;
    WaveFormat format;
    int frames;
    std::int64_t outputFrames;
};

void PrintTo(const WaveLengthCase& c, std::ostream* os) {
    *os << c.name;
}

class WaveLength : public AudioEngineFixture,
                   public ::testing::WithParamInterface<WaveLengthCase> {};

TEST_P(WaveLength, countsFramesAtTheOutputRate) {
    const WaveLengthCase& c = GetParam();
    makeEngine();
    const std::vector<float> samples(static_cast<std::size_t>(c.frames * c.format.channels), 0.5f);
    Voice& voice = open(writeWave("effect.wav", c.format, samples));
    EXPECT_EQ(voice.length(), c.outputFrames);

    // Resampling a flat signal keeps it flat, on both channels.
    voice.play();
    // The division drops a fraction of a millisecond, and the extra 10 ms make up for it: 1234
    // frames last 27.98 ms, which gives 27 + 10 = 37.
    clock_.advance(1000 * c.outputFrames / kRate + 10);
    ASSERT_TRUE(voice.atEnd());
    // The first frame sets the level for the comparison, so no exact output level is assumed for
    // any sample format. Silence would be flat as well, hence the check that it is above zero.
    const float level = device_->left(0);
    EXPECT_GT(level, 0.0f);
    for (std::int64_t i = 0; i < c.outputFrames; ++i) {
        // ASSERT ends the test at the first wrong frame; the longest case has 1,323,000 frames,
        // and each could otherwise print a failure.
        ASSERT_FLOAT_EQ(device_->left(i), level) << "frame " << i;
        ASSERT_FLOAT_EQ(device_->right(i), level) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    AudioEngine, WaveLength,
    ::testing::Values(
        WaveLengthCase{"Mono16Bit22050", {22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16}, 2205, 4410},
        WaveLengthCase{"Stereo8Bit11025", {11025, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_U8}, 1000, 4000},
        WaveLengthCase{"StereoFloat48000", {48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT}, 4800, 4410},
        WaveLengthCase{
            "MonoAtOutputRate", {kRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16}, 1234, 1234},
        // The limits themselves are allowed.
        WaveLengthCase{"LowestRate", {4000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_U8}, 400, 4410},
        WaveLengthCase{"HighestRate", {192000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16}, 1920, 441},
        WaveLengthCase{"LongestAtLowestRate",
                       {4000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
                       4000 * 30,
                       kRate * 30},
        WaveLengthCase{"MostChannels", {kRate, 8, SF_FORMAT_WAV | SF_FORMAT_PCM_16}, 100, 100}),
    [](const auto& info) { return info.param.name; });

struct SoundKind {
    std::string name;
    bool midi;
};

void PrintTo(const SoundKind& c, std::ostream* os) {
    *os << c.name;
}

// Runs each test below once with a wave and once with a tune of equal length, so both kinds must
// meet the same expected positions.
class Transport : public AudioEngineFixture, public ::testing::WithParamInterface<SoundKind> {
protected:
    static constexpr std::int64_t kLength = 4 * kQuarterFrames; // two seconds

    void SetUp() override {
        AudioEngineFixture::SetUp();
        makeEngine();
        // The font has to be there before a tune plays, because a tune started without it waits at
        // position 0 and the positions expected below would come late.
        loadSoundFont();
        voice_ = &open(GetParam().midi ? writeFile("tune.mid", chordTune(0, 4))
                                       : writeFlatWave("hum.wav", kLength, 0.3f, 0.3f));
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // length other than the one it assumes.
        ASSERT_EQ(voice_->length(), kLength);
    }

    Voice* voice_ = nullptr;
};

TEST_P(Transport, positionFollowsTheClockExactly) {
    clock_.advance(3); // out of step with any pump period
    voice_->play();
    EXPECT_TRUE(voice_->playing());
    clock_.advance(1000);
    EXPECT_EQ(voice_->position(), kRate);
    clock_.advance(250);
    EXPECT_EQ(voice_->position(), framesIn(1250));
}

// The 1000 ms spent stopped must not count: 500 ms before and 250 ms after make three quarters of
// a second, or 33075 frames.
TEST_P(Transport, stopKeepsThePositionAndPlayResumesFromIt) {
    voice_->play();
    clock_.advance(500);
    voice_->stop();
    EXPECT_FALSE(voice_->playing());
    EXPECT_EQ(voice_->position(), kRate / 2);

    clock_.advance(1000);
    EXPECT_EQ(voice_->position(), kRate / 2);

    voice_->play();
    clock_.advance(250);
    EXPECT_EQ(voice_->position(), kRate * 3 / 4);
}

// After the jump back, 100 ms give 4410 frames counted from the new place, not from the 22050
// reached before. Targets outside the sound are clamped: -5 becomes 0, and five frames past the
// end become the end.
TEST_P(Transport, seekMovesWithoutChangingPlayingOrStopped) {
    voice_->play();
    clock_.advance(500);
    voice_->seek(0);
    EXPECT_TRUE(voice_->playing());
    EXPECT_EQ(voice_->position(), 0);
    clock_.advance(100);
    EXPECT_EQ(voice_->position(), kRate / 10);

    voice_->stop();
    voice_->seek(kRate);
    EXPECT_FALSE(voice_->playing());
    clock_.advance(100);
    EXPECT_EQ(voice_->position(), kRate);

    voice_->seek(-5);
    EXPECT_EQ(voice_->position(), 0);
    voice_->seek(kLength + 5);
    EXPECT_EQ(voice_->position(), kLength);
}

// The sound lasts 2000 ms, so it still plays at 1995 and has ended by 2005, without counting the 5
// ms beyond. At the end no timer may be left running and the device must be inactive; playing
// again from there does nothing.
TEST_P(Transport, stopsItselfExactlyAtItsEndAndStaysThere) {
    voice_->play();
    clock_.advance(1995);
    EXPECT_TRUE(voice_->playing());
    clock_.advance(10);
    EXPECT_FALSE(voice_->playing());
    EXPECT_EQ(voice_->position(), kLength);
    EXPECT_TRUE(voice_->atEnd());
    EXPECT_EQ(clock_.running(), 0u);
    EXPECT_FALSE(device_->active());

    voice_->play();
    EXPECT_FALSE(voice_->playing());
    clock_.advance(100);
    EXPECT_EQ(voice_->position(), kLength);
}

// The clock doesn't move between the seek and the checks, so the voice has to stop within seek()
// itself and not at a later pump.
TEST_P(Transport, seekingAPlayingVoiceToItsEndStopsIt) {
    voice_->play();
    clock_.advance(100);
    voice_->seek(kLength);
    EXPECT_FALSE(voice_->playing());
    EXPECT_TRUE(voice_->atEnd());
    EXPECT_EQ(clock_.running(), 0u);
}

INSTANTIATE_TEST_SUITE_P(AudioEngine, Transport,
                         ::testing::Values(SoundKind{"Wave", false}, SoundKind{"Midi", true}),
                         [](const auto& info) { return info.param.name; });

} // namespace
