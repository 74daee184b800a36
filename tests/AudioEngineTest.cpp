#include "platform/audio/AudioEngine.h"

#include "ManualClock.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Limits.h"
#include "platform/audio/AudioDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sndfile.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::SoundOpenError;
namespace limits = platform::limits;
using platform::TimerId;
using platform::audio::AudioDevice;
using platform::audio::AudioEngine;
using platform::audio::SilentDevice;
using platform::audio::Voice;
using Bytes = std::vector<std::uint8_t>;

constexpr int kRate = 44100;
constexpr char kSoundFont[] = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr std::int64_t framesIn(std::int64_t ms) {
    return kRate * ms / 1000;
}
// Ticks per quarter note in the tunes below; at the default 120 bpm a
// quarter is half a second.
constexpr int kDivision = 96;
constexpr int kQuarterFrames = kRate / 2;
// FluidSynth applies events a block late and may hand out one block rendered
// before a stop or seek; windows that must be silent start after this.
constexpr int kSynthBlockFrames = 64;
// Levels after the mixer's headroom: the test chord peaks around 0.06, and
// what a stop or seek leaves behind must be below 0.003.
constexpr float kAudible = 0.02f;
constexpr float kSilent = 0.003f;

// Paced like the silent device, but keeps everything the mixer wrote.
class RecordingDevice final : public SilentDevice {
public:
    explicit RecordingDevice(platform::Clock& clock) : SilentDevice(clock) {}

    bool active() const { return running(); }
    std::int64_t written() const { return static_cast<std::int64_t>(samples_.size() / 2); }
    float left(std::int64_t frame) const {
        return samples_.at(static_cast<std::size_t>(2 * frame));
    }
    float right(std::int64_t frame) const {
        return samples_.at(static_cast<std::size_t>(2 * frame + 1));
    }

    float peak(std::int64_t from, std::int64_t to) const {
        float peak = 0;
        for (std::int64_t s = 2 * from; s < 2 * to; ++s) {
            peak = std::max(peak, std::fabs(samples_.at(static_cast<std::size_t>(s))));
        }
        return peak;
    }

    float peakSince(std::int64_t from) const { return peak(from, written()); }

private:
    void heard(const float* stereo, int frames) override {
        samples_.insert(samples_.end(), stereo, stereo + 2 * frames);
    }

    std::vector<float> samples_;
};

void putVlq(Bytes& out, std::uint32_t value) {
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

void putBe(Bytes& out, std::uint32_t value, int bytes) {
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

Bytes smf(std::vector<Track> tracks, int division = kDivision, int format = 1,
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

Bytes noteOn(int key) {
    return {0x90, static_cast<std::uint8_t>(key), 100};
}
Bytes noteOff(int key) {
    return {0x80, static_cast<std::uint8_t>(key), 0};
}

// An organ holds its level for as long as the key is down, unlike a piano.
constexpr std::uint8_t kOrgan = 19;

// A C major chord held for `quarters` quarter notes after `restQuarters` of silence.
Bytes chordTune(int restQuarters, int quarters) {
    Track track;
    track.at(0, {0xC0, kOrgan})
        .at(static_cast<std::uint32_t>(restQuarters * kDivision), noteOn(60));
    track.at(0, noteOn(64)).at(0, noteOn(67));
    track.at(static_cast<std::uint32_t>(quarters * kDivision), noteOff(60));
    track.at(0, noteOff(64)).at(0, noteOff(67)).end();
    return smf({track});
}

struct WaveFormat {
    int rate;
    int channels;
    int sfFormat;
};

constexpr WaveFormat kFloatStereo{kRate, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT};

class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zvortan-audio-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }

    void TearDown() override {
        voices_.clear();
        engine_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string writeFile(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }

    std::string writeWave(const std::string& name, WaveFormat format,
                          const std::vector<float>& samples) const {
        SF_INFO info{};
        info.samplerate = format.rate;
        info.channels = format.channels;
        info.format = format.sfFormat;
        SNDFILE* file = sf_open(path(name).c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        sf_writef_float(file, samples.data(),
                        static_cast<sf_count_t>(samples.size()) / format.channels);
        sf_close(file);
        return path(name);
    }

    // A stereo wave holding one value per channel throughout.
    std::string writeFlatWave(const std::string& name, std::int64_t frames, float left,
                              float right) const {
        std::vector<float> samples;
        for (std::int64_t i = 0; i < frames; ++i) {
            samples.push_back(left);
            samples.push_back(right);
        }
        return writeWave(name, kFloatStereo, samples);
    }

    AudioEngine& makeEngine(const std::string& soundFont = kSoundFont) {
        auto device = std::make_unique<RecordingDevice>(clock_);
        device_ = device.get();
        engine_ = std::make_unique<AudioEngine>(clock_, std::move(device), soundFont, soon());
        return *engine_;
    }

    // Loads in the background the way a worker thread would, but on the
    // clock's next turn.
    platform::audio::Background soon() {
        return [this](std::function<void()> job) { clock_.soon(std::move(job)); };
    }

    // The engine's SoundFont loads on the first clock turn after it's asked for.
    void loadSoundFont() {
        engine_->loadSoundFontSoon();
        clock_.advance(1);
    }

    Voice& open(const std::string& file) {
        voices_.push_back(engine_->open(file));
        return *voices_.back();
    }

    // Plays for `ms` and returns the loudest sample written meanwhile.
    float peakOver(std::int64_t ms) {
        const std::int64_t from = device_->written();
        clock_.advance(ms);
        return device_->peakSince(from);
    }

    std::filesystem::path dir_;
    ManualClock clock_;
    RecordingDevice* device_ = nullptr;
    std::unique_ptr<AudioEngine> engine_;
    std::vector<std::unique_ptr<Voice>> voices_;
};

// An 8-bit PCM wave as any tool might write it, at whatever rate its header names.
Bytes pcm8Wave(std::uint32_t rate, std::uint16_t channels, std::size_t frames) {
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
Bytes busyTune(std::size_t events) {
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

constexpr std::size_t kKiB = 1024;

struct BadFile {
    std::string name;
    std::string fileName;
    std::optional<Bytes> content; // none: the file doesn't exist
    std::string message;
};

std::vector<BadFile> badFiles() {
    const std::string text = "Nothing to hear here, just a line of text in a file.";
    const Bytes garbage(text.begin(), text.end());
    const Bytes goodMidi = chordTune(0, 1);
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
        {"MidiHeaderCut", "cut.mid", Bytes(goodMidi.begin(), goodMidi.begin() + 10),
         "MIDI file is truncated"},
        {"MidiTrackCut", "cut.mid", Bytes(goodMidi.begin(), goodMidi.end() - 3),
         "MIDI file is truncated"},
        {"MidiTrackMissing", "short.mid", smf({Track().end()}, kDivision, 1, 2),
         "MIDI file is truncated"},
        {"MidiNoTracks", "none.mid", smf({}, kDivision, 1, 0), "Not a standard MIDI file"},
        {"MidiZeroDivision", "zero.mid", smf({Track().end()}, 0), "Not a standard MIDI file"},
        {"MidiDataWithoutStatus", "bad.mid", smf({Track().at(0, {0x3C, 0x40}).end()}),
         "MIDI file is corrupt"},
        {"MidiDeltaTooLong", "bad.mid", smf({Track().raw({0x81, 0x81, 0x81, 0x81, 0x01}).end()}),
         "MIDI file is corrupt"},
        {"MidiEventPastTrackEnd", "bad.mid", smf({Track().at(0, {0x90, 0x3C})}),
         "MIDI file is corrupt"},
        {"MidiMetaPastTrackEnd", "bad.mid", smf({Track().raw({0x00, 0xFF, 0x01, 0x40, 'x'})}),
         "MIDI file is corrupt"},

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
        {"MidiFourMillionEvents", "music.mid", busyTune(4'000'000), "MIDI file is too long"},
        {"MidiOneEventTooMany", "busy.mid", busyTune(limits::kMaxMidiEvents),
         "MIDI file is too long"},
        {"MidiOverAnHour", "long.mid",
         // 7200 quarters at the default 120 bpm is the hour; one more is too long.
         smf({Track().at(0, noteOn(60)).at(7201 * kDivision, noteOff(60)).end()}),
         "MIDI file is too long"},
        {"MidiFileTooBig", "big.mid",
         [] {
             Bytes song = chordTune(0, 1);
             song.insert(song.end(), {'J', 'u', 'n', 'k'});
             putBe(song, limits::kMaxMidiFileBytes, 4);
             song.resize(song.size() + limits::kMaxMidiFileBytes, 0);
             return song;
         }(),
         "MIDI file is too long"},
    };
}

class OpenFailure : public AudioEngineTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(OpenFailure, ThrowsTheSoundSystemsMessage) {
    const BadFile& bad = GetParam();
    makeEngine();
    const std::string file =
        bad.content ? writeFile(bad.fileName, *bad.content) : path(bad.fileName);
    try {
        engine_->open(file);
        FAIL() << "opened " << bad.fileName;
    } catch (const SoundOpenError& error) {
        EXPECT_EQ(error.what(), bad.message);
    }
}

INSTANTIATE_TEST_SUITE_P(AudioEngine, OpenFailure, ::testing::ValuesIn(badFiles()),
                         [](const auto& info) { return info.param.name; });

TEST_F(AudioEngineTest, ContentDecidesTheKindNotTheName) {
    makeEngine();
    loadSoundFont();
    Voice& midiNamedWave = open(writeFile("tune.wav", chordTune(0, 2)));
    Voice& waveNamedMidi = open(writeFlatWave("effect.mid", 100, 0.1f, 0.1f));
    EXPECT_EQ(midiNamedWave.length(), 2 * kQuarterFrames);
    EXPECT_EQ(waveNamedMidi.length(), 100);
}

struct MidiLengthCase {
    std::string name;
    Bytes file;
    std::int64_t frames;
};

Bytes riffWrapped(const Bytes& song) {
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

class MidiLength : public AudioEngineTest, public ::testing::WithParamInterface<MidiLengthCase> {};

TEST_P(MidiLength, IsTheTimeOfTheLastEvent) {
    makeEngine();
    EXPECT_EQ(open(writeFile("tune.mid", GetParam().file)).length(), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(AudioEngine, MidiLength, ::testing::ValuesIn(midiLengths()),
                         [](const auto& info) { return info.param.name; });

struct WaveLengthCase {
    std::string name;
    WaveFormat format;
    int frames;
    std::int64_t outputFrames;
};

class WaveLength : public AudioEngineTest, public ::testing::WithParamInterface<WaveLengthCase> {};

TEST_P(WaveLength, CountsFramesAtTheOutputRate) {
    const WaveLengthCase& c = GetParam();
    makeEngine();
    const std::vector<float> samples(static_cast<std::size_t>(c.frames * c.format.channels), 0.5f);
    Voice& voice = open(writeWave("effect.wav", c.format, samples));
    EXPECT_EQ(voice.length(), c.outputFrames);

    // Resampling a flat signal keeps it flat, on both channels.
    voice.play();
    clock_.advance(1000 * c.outputFrames / kRate + 10);
    ASSERT_TRUE(voice.atEnd());
    const float level = device_->left(0);
    EXPECT_GT(level, 0.0f);
    for (std::int64_t i = 0; i < c.outputFrames; ++i) {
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

TEST_F(AudioEngineTest, SumsVoicesKeepingChannelsApart) {
    makeEngine();
    const std::string file = writeFlatWave("hum.wav", kRate, 0.2f, -0.1f);
    Voice& first = open(file);
    Voice& second = open(file);

    first.play();
    clock_.advance(100);
    const float oneLeft = device_->left(device_->written() - 1);
    const float oneRight = device_->right(device_->written() - 1);
    EXPECT_GT(oneLeft, 0.0f);
    EXPECT_FLOAT_EQ(oneRight, -oneLeft / 2);

    second.play();
    clock_.advance(100);
    EXPECT_FLOAT_EQ(device_->left(device_->written() - 1), 2 * oneLeft);
    EXPECT_FLOAT_EQ(device_->right(device_->written() - 1), 2 * oneRight);
}

TEST_F(AudioEngineTest, ManyLoudVoicesNeverPassFullScale) {
    makeEngine();
    const std::string file = writeFlatWave("loud.wav", kRate, 0.9f, -0.9f);
    for (int i = 0; i < 6; ++i) {
        open(file).play();
    }
    EXPECT_FLOAT_EQ(peakOver(100), 1.0f);
}

struct SoundKind {
    std::string name;
    bool midi;
};

class Transport : public AudioEngineTest, public ::testing::WithParamInterface<SoundKind> {
protected:
    static constexpr std::int64_t kLength = 4 * kQuarterFrames; // two seconds

    void SetUp() override {
        AudioEngineTest::SetUp();
        makeEngine();
        loadSoundFont();
        voice_ = &open(GetParam().midi ? writeFile("tune.mid", chordTune(0, 4))
                                       : writeFlatWave("hum.wav", kLength, 0.3f, 0.3f));
        ASSERT_EQ(voice_->length(), kLength);
    }

    Voice* voice_ = nullptr;
};

TEST_P(Transport, PositionFollowsTheClockExactly) {
    clock_.advance(3); // out of step with any pump period
    voice_->play();
    EXPECT_TRUE(voice_->playing());
    clock_.advance(1000);
    EXPECT_EQ(voice_->position(), kRate);
    clock_.advance(250);
    EXPECT_EQ(voice_->position(), framesIn(1250));
}

TEST_P(Transport, StopKeepsThePositionAndPlayResumesFromIt) {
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

TEST_P(Transport, SeekMovesWithoutChangingPlayingOrStopped) {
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

TEST_P(Transport, StopsItselfExactlyAtItsEndAndStaysThere) {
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

TEST_P(Transport, SeekingAPlayingVoiceToItsEndStopsIt) {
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

TEST_F(AudioEngineTest, PumpsOnlyWhileSomethingPlays) {
    makeEngine();
    Voice& a = open(writeFlatWave("a.wav", kRate, 0.1f, 0.1f));
    Voice& b = open(writeFlatWave("b.wav", kRate, 0.1f, 0.1f));
    EXPECT_EQ(clock_.running(), 0u);

    a.play();
    b.play();
    EXPECT_EQ(clock_.running(), 1u);
    EXPECT_TRUE(device_->active());
    clock_.advance(100);
    a.stop();
    EXPECT_EQ(clock_.running(), 1u);
    b.stop();
    EXPECT_EQ(clock_.running(), 0u);
    EXPECT_FALSE(device_->active());

    const std::int64_t written = device_->written();
    clock_.advance(1000);
    EXPECT_EQ(device_->written(), written);
}

TEST_F(AudioEngineTest, MidiVoiceMakesMusicAndFallsSilentWhenStopped) {
    makeEngine();
    loadSoundFont();
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 8)));
    // Keeps the mixer writing while the tune is stopped.
    Voice& quiet = open(writeFlatWave("quiet.wav", 4 * kRate, 0.0f, 0.0f));
    quiet.play();

    tune.play();
    EXPECT_GT(peakOver(500), kAudible);
    tune.stop();
    EXPECT_EQ(peakOver(500), 0.0f);
}

// Once a rest has let the synth ring out it renders nothing, until the next note.
TEST_F(AudioEngineTest, MidiRestIsSilentAndTheNextNoteSounds) {
    makeEngine();
    loadSoundFont();
    Track track;
    track.at(0, {0xC0, kOrgan}).at(0, noteOn(60)).at(kDivision, noteOff(60));
    track.at(8 * kDivision, noteOn(64)).at(2 * kDivision, noteOff(64)).end();
    Voice& tune = open(writeFile("tune.mid", smf({track})));
    tune.play();
    EXPECT_GT(peakOver(500), kAudible);
    clock_.advance(3000);
    EXPECT_EQ(peakOver(500), 0.0f);
    EXPECT_GT(peakOver(1000), kAudible);
}

TEST_F(AudioEngineTest, MidiResumeLeavesNoHangingNotes) {
    makeEngine();
    loadSoundFont();
    // The chord is held from 0 to 2 s; the stop comes in the middle of it.
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 4)));
    tune.play();
    EXPECT_GT(peakOver(500), kAudible);
    tune.stop();
    clock_.advance(100);

    tune.play();
    clock_.advance(1);
    const std::int64_t from = device_->written() + kSynthBlockFrames;
    clock_.advance(500);
    EXPECT_LT(device_->peakSince(from), kSilent);
}

TEST_F(AudioEngineTest, MidiSeekRestartsFromThere) {
    makeEngine();
    loadSoundFont();
    // Silent first second, then a chord for a second.
    Voice& tune = open(writeFile("tune.mid", chordTune(2, 2)));
    tune.play();
    EXPECT_LT(peakOver(500), kSilent);

    tune.seek(kRate);
    EXPECT_GT(peakOver(200), kAudible);

    tune.seek(0);
    EXPECT_EQ(tune.position(), 0);
    EXPECT_TRUE(tune.playing());
    const std::int64_t from = device_->written() + kSynthBlockFrames;
    clock_.advance(300);
    EXPECT_LT(device_->peakSince(from), kSilent);
}

TEST_F(AudioEngineTest, MidiSeekWhileStoppedRestoresTheInstrument) {
    makeEngine();
    loadSoundFont();
    // The only program change is at the start; a seek past it must still
    // leave channel 0 on it, so compare against playing straight through.
    const Bytes file = smf({Track()
                                .at(0, {0xC0, 73}) // flute
                                .at(0, {0xB0, 7, 127})
                                .at(2 * kDivision, noteOn(72))
                                .at(2 * kDivision, noteOff(72))
                                .end()});
    Voice& straight = open(writeFile("a.mid", file));
    straight.play();
    clock_.advance(1000);
    const float playedThrough = peakOver(400);
    straight.stop();

    Voice& jumped = open(writeFile("b.mid", file));
    jumped.seek(kRate);
    jumped.play();
    const float afterSeek = peakOver(400);
    EXPECT_GT(playedThrough, kAudible);
    EXPECT_NEAR(afterSeek, playedThrough, playedThrough * 0.1f);
}

TEST_F(AudioEngineTest, MidiPlayedBeforeTheSoundFontLoadsStartsWhenItDoes) {
    makeEngine();
    // A wave keeps the mixer pumping every 10 ms from here.
    Voice& wave = open(writeFlatWave("hum.wav", kRate, 0.0f, 0.0f));
    wave.play();
    clock_.advance(9);
    // Opening a tune asks for the font; it arrives on the clock turn that
    // coincides with the next pump, which comes first.
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 4)));
    tune.play();
    EXPECT_TRUE(tune.playing());
    clock_.advance(1);
    EXPECT_EQ(tune.position(), 0);
    EXPECT_TRUE(tune.playing());

    EXPECT_GT(peakOver(300), kAudible);
    EXPECT_EQ(tune.position(), framesIn(300));
}

// Every tune is opened at start-up, long before one plays: the font is asked
// for by the first play (or by loadSoundFontSoon), once.
TEST_F(AudioEngineTest, TheSoundFontIsAskedForByTheFirstTuneThatPlays) {
    int asked = 0;
    auto device = std::make_unique<RecordingDevice>(clock_);
    device_ = device.get();
    engine_ = std::make_unique<AudioEngine>(clock_, std::move(device), kSoundFont,
                                            [this, &asked](std::function<void()> job) {
                                                ++asked;
                                                clock_.soon(std::move(job));
                                            });
    Voice& first = open(writeFile("first.mid", chordTune(0, 4)));
    Voice& second = open(writeFile("second.mid", chordTune(0, 4)));
    clock_.advance(100);
    EXPECT_EQ(asked, 0);

    first.play();
    second.play();
    first.stop();
    first.play();
    engine_->loadSoundFontSoon();
    EXPECT_EQ(asked, 1);
    EXPECT_GT(peakOver(300), kAudible);
}

TEST_F(AudioEngineTest, WithoutASoundFontMusicIsSilentButKeepsTime) {
    makeEngine(path("no-such-font.sf2"));
    loadSoundFont();
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 4)));
    tune.play();
    EXPECT_EQ(peakOver(1000), 0.0f);
    EXPECT_EQ(tune.position(), kRate);
    clock_.advance(1000);
    EXPECT_TRUE(tune.atEnd());
    EXPECT_EQ(clock_.running(), 0u);
}

TEST_F(AudioEngineTest, BrokenSoundFontIsLikeNone) {
    makeEngine(writeFile("broken.sf2", Bytes(1000, 0x55)));
    loadSoundFont();
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 1)));
    tune.play();
    EXPECT_EQ(peakOver(600), 0.0f);
    EXPECT_TRUE(tune.atEnd());
}

TEST_F(AudioEngineTest, DestroyingAPlayingVoiceSilencesIt) {
    makeEngine();
    loadSoundFont();
    voices_.push_back(engine_->open(writeFile("tune.mid", chordTune(0, 8))));
    voices_.back()->play();
    EXPECT_GT(peakOver(300), kAudible);
    voices_.clear();
    EXPECT_EQ(clock_.running(), 0u);
    EXPECT_FALSE(device_->active());
}

TEST_F(AudioEngineTest, VoicesOutlivingTheEngineGoQuiet) {
    makeEngine();
    loadSoundFont();
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 4)));
    Voice& effect = open(writeFlatWave("hum.wav", kRate, 0.1f, 0.1f));
    tune.play();
    effect.play();
    clock_.advance(100);
    engine_.reset();
    EXPECT_EQ(clock_.running(), 0u);

    EXPECT_FALSE(tune.playing());
    EXPECT_EQ(tune.position(), kRate / 10);
    tune.play();
    tune.seek(0);
    effect.play();
    effect.stop();
    EXPECT_FALSE(tune.playing());
    EXPECT_FALSE(effect.playing());
    clock_.advance(100);
    EXPECT_EQ(tune.position(), 0);
}

TEST_F(AudioEngineTest, EnginesShareTheSoundFontAndEndInAnyOrder) {
    ManualClock otherClock;
    auto otherDevice = std::make_unique<RecordingDevice>(otherClock);
    RecordingDevice& other = *otherDevice;
    auto first = std::make_unique<AudioEngine>(
        otherClock, std::move(otherDevice), kSoundFont,
        [&otherClock](std::function<void()> job) { otherClock.soon(std::move(job)); });
    first->loadSoundFontSoon();
    otherClock.advance(1);
    makeEngine();
    loadSoundFont();

    const std::string file = writeFile("tune.mid", chordTune(0, 8));
    auto firstTune = first->open(file);
    Voice& secondTune = open(file);
    firstTune->play();
    secondTune.play();
    otherClock.advance(300);
    EXPECT_GT(other.peakSince(0), kAudible);
    EXPECT_GT(peakOver(300), kAudible);

    // The first engine goes while its tune is held elsewhere; the second
    // engine's synth still plays from the shared samples.
    first.reset();
    EXPECT_GT(peakOver(300), kAudible);
    firstTune.reset();
    EXPECT_GT(peakOver(300), kAudible);
}

class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        setenv(name, value, 1);
    }
    ~EnvironmentOverride() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

// For what a real device does in its own time; generous, since the machine
// may be busy.
bool waitUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Threads of this process whose names start with `prefix`.
int threadsNamed(const std::string& prefix) {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name.starts_with(prefix) ? 1 : 0;
    }
    return count;
}

constexpr char kSdlAudioThread[] = "SDLAudio";

// The card pulls the sound in its own time, whatever the clock says; and
// since even paused SDL's thread wakes dozens of times a second, there is no
// such thread while nothing plays.
TEST_F(AudioEngineTest, SdlPlaysInItsOwnTimeAndOnlyWhileSomethingPlays) {
    const EnvironmentOverride driver("SDL_AUDIODRIVER", "dummy");
    engine_ = std::make_unique<AudioEngine>(clock_, nullptr, kSoundFont);
    EXPECT_EQ(engine_->sampleRate(), kRate);
    Voice& longOne = open(writeFlatWave("long.wav", 20 * kRate, 0.1f, 0.1f));
    Voice& shortOne = open(writeFlatWave("short.wav", kRate / 5, 0.1f, 0.1f));
    EXPECT_EQ(threadsNamed(kSdlAudioThread), 0);

    longOne.play();
    // SDL's thread names itself once it runs.
    EXPECT_TRUE(waitUntil([&] { return threadsNamed(kSdlAudioThread) == 1; }));
    clock_.advance(10000);
    EXPECT_TRUE(waitUntil([&] { return longOne.position() > 0; }));
    EXPECT_LT(longOne.position(), 10 * kRate);
    longOne.stop();
    const std::int64_t stoppedAt = longOne.position();
    // What the card still holds plays out before it closes.
    EXPECT_TRUE(waitUntil([&] {
        clock_.advance(10);
        return threadsNamed(kSdlAudioThread) == 0;
    }));
    EXPECT_EQ(longOne.position(), stoppedAt);
    EXPECT_EQ(clock_.running(), 0u);

    // Brought back for the next sound, which ends on its own.
    shortOne.play();
    EXPECT_TRUE(waitUntil([&] { return !shortOne.playing(); }));
    EXPECT_EQ(shortOne.position(), shortOne.length());
    EXPECT_TRUE(waitUntil([&] {
        clock_.advance(10);
        return threadsNamed(kSdlAudioThread) == 0;
    }));
    EXPECT_EQ(clock_.running(), 0u);
}

// A tune asked for at start-up loads without holding up the program.
TEST_F(AudioEngineTest, SoundFontLoadsOnAWorkerAndTheTuneWaitsForIt) {
    engine_ = std::make_unique<AudioEngine>(clock_, std::make_unique<RecordingDevice>(clock_),
                                            kSoundFont);
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 4)));
    tune.play();
    EXPECT_TRUE(waitUntil([&] {
        clock_.advance(10);
        return tune.position() > 0;
    }));
    EXPECT_TRUE(tune.playing());
}

TEST_F(AudioEngineTest, PlaysOnSilentlyWithoutASoundCard) {
    const EnvironmentOverride driver("SDL_AUDIODRIVER", "no-such-driver");
    engine_ = std::make_unique<AudioEngine>(clock_, nullptr, kSoundFont);
    Voice& effect = open(writeFlatWave("hum.wav", 2 * kRate, 0.1f, 0.1f));
    effect.play();
    clock_.advance(1000);
    EXPECT_EQ(effect.position(), kRate);
}

} // namespace
