// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/AudioEngine.h"

#include "ManualClock.h"
#include "SoundFiles.h"
#include "platform/audio/AudioDevice.h"
#include "platform/base/Clock.h"
#include "platform/base/Errors.h"
#include "platform/base/Limits.h"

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
#include <ostream>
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
using namespace soundfiles;

// The rate the engine mixes at. Voice lengths and positions are counted in frames of this rate,
// whatever the file's own rate is.
constexpr int kRate = 44100;
// Tests that expect a tune to be heard need this file on the machine; without a font a tune keeps
// time but stays silent.
constexpr char kSoundFont[] = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// Multiplies before dividing so that fractions of a second survive: 1250 ms gives 44100 * 1250 /
// 1000 = 55125 frames. What is left over is dropped, so 1 ms counts as 44.
constexpr std::int64_t framesIn(std::int64_t ms) {
    return kRate * ms / 1000;
}
// At the default 120 bpm a quarter is half a second.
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
    // Samples are interleaved, left then right, so two floats make one frame.
    std::int64_t written() const { return static_cast<std::int64_t>(samples_.size() / 2); }
    // The checked at() throws for a frame not written yet, so a wrong index fails the test instead
    // of reading past the end.
    float left(std::int64_t frame) const {
        return samples_.at(static_cast<std::size_t>(2 * frame));
    }
    float right(std::int64_t frame) const {
        return samples_.at(static_cast<std::size_t>(2 * frame + 1));
    }

    // The loudest absolute sample of either channel in the frames from `from` up to but not
    // including `to`; frames 10 to 12 are samples 20 to 23. An empty range gives 0, so a check for
    // silence says something only when the mixer was writing meanwhile.
    float peak(std::int64_t from, std::int64_t to) const {
        float peak = 0;
        for (std::int64_t s = 2 * from; s < 2 * to; ++s) {
            peak = std::max(peak, std::fabs(samples_.at(static_cast<std::size_t>(s))));
        }
        return peak;
    }

    float peakSince(std::int64_t from) const { return peak(from, written()); }

private:
    // The count is in stereo frames, hence twice as many floats. Blocks are appended in order, so
    // a frame's index is also its place in everything written since the device was made.
    void heard(const float* stereo, int frames) override {
        samples_.insert(samples_.end(), stereo, stereo + 2 * frames);
    }

    std::vector<float> samples_;
};

// What writeWave hands to libsndfile: the rate in Hz, the channel count, and libsndfile's
// container and sample type or-ed together.
struct WaveFormat {
    int rate;
    int channels;
    int sfFormat;
};

constexpr WaveFormat kFloatStereo{kRate, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT};

// Gives each test its own folder, a clock that moves when told to, and helpers that make files, an
// engine and voices. The usual order is makeEngine, loadSoundFont if a tune is to sound at once,
// open, play, then advance the clock and look at what device_ recorded.
class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's in place, so it needs a writable string, and
        // `pattern` holds the real folder name afterwards.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zvortan-audio-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }

    void TearDown() override {
        // Voices go before the engine that made them, and the files last. A test may have reset
        // the engine already; resetting it again does nothing.
        voices_.clear();
        engine_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // The stream closes as the function returns, so the bytes are on disk before the caller can
    // open the returned path.
    std::string writeFile(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }

    // Takes interleaved samples and writes whole frames: 200 floats in two channels are 100
    // frames. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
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

    // Keeps a plain pointer to the device before ownership moves to the engine, so a test can read
    // the recording. The pointer is good for as long as that engine lives. Background jobs go
    // through soon(), which makes loading happen at a known clock turn.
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

    // voices_ owns the voice. Since it holds pointers, opening more voices doesn't move the
    // earlier ones, and references returned before stay valid until voices_ is cleared.
    Voice& open(const std::string& file) {
        voices_.push_back(engine_->open(file));
        return *voices_.back();
    }

    // Plays for `ms` and returns the loudest sample written meanwhile.
    float peakOver(std::int64_t ms) {
        // Noted before the clock moves, so sound written earlier doesn't count.
        const std::int64_t from = device_->written();
        clock_.advance(ms);
        return device_->peakSince(from);
    }

    std::filesystem::path dir_;
    // Declared before the engine and the voices, so it is destroyed after them.
    ManualClock clock_;
    // Owned by the engine, not by the fixture. It stays null in tests that build their engine
    // without makeEngine and don't set it themselves.
    RecordingDevice* device_ = nullptr;
    std::unique_ptr<AudioEngine> engine_;
    std::vector<std::unique_ptr<Voice>> voices_;
};

constexpr std::size_t kKiB = 1024;

// One file that must be refused. `name` becomes part of the test's name, and `message` is compared
// whole with what the exception says.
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

// Where the content is recognised as neither kind, the file name picks the message: no bytes at
// all give "Format not recognised." as empty.wav but "Not a standard MIDI file" as empty.mid. The
// limit cases sit one step outside: at 4000 Hz and 30 seconds the longest wave has 120000 frames,
// so 120001 is refused.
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
             // Starts from a complete tune and appends a chunk of kMaxMidiFileBytes zeros, so the
             // file passes the limit by the size of the tune and the chunk's header. The size is
             // what must be refused, not a broken structure.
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

TEST_P(OpenFailure, throwsTheSoundSystemsMessage) {
    const BadFile& bad = GetParam();
    makeEngine();
    // A case without content writes nothing and passes on a path where no file exists.
    const std::string file =
        bad.content ? writeFile(bad.fileName, *bad.content) : path(bad.fileName);
    try {
        engine_->open(file);
        // FAIL records the failure and returns; it throws nothing, so the handler below doesn't
        // take it for the expected error.
        FAIL() << "opened " << bad.fileName;
    } catch (const SoundOpenError& error) {
        EXPECT_EQ(error.what(), bad.message);
    }
}

// Case names end up in the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(AudioEngine, OpenFailure, ::testing::ValuesIn(badFiles()),
                         [](const auto& info) { return info.param.name; });

TEST_F(AudioEngineTest, contentDecidesTheKindNotTheName) {
    makeEngine();
    loadSoundFont();
    Voice& midiNamedWave = open(writeFile("tune.wav", chordTune(0, 2)));
    Voice& waveNamedMidi = open(writeFlatWave("effect.mid", 100, 0.1f, 0.1f));
    // Two quarters at 22050 frames each. Had the name decided, the tune would have gone to the
    // wave reader and the wave to the MIDI parser.
    EXPECT_EQ(midiNamedWave.length(), 2 * kQuarterFrames);
    EXPECT_EQ(waveNamedMidi.length(), 100);
}

// outputFrames is the file's frame count carried over to the output rate: 2205 frames at 22050 Hz
// become 2205 * 44100 / 22050 = 4410, and 4800 at 48000 Hz become 4410 too.
struct WaveLengthCase {
    std::string name;
    WaveFormat format;
    int frames;
    std::int64_t outputFrames;
};

void PrintTo(const WaveLengthCase& c, std::ostream* os) {
    *os << c.name;
}

class WaveLength : public AudioEngineTest, public ::testing::WithParamInterface<WaveLengthCase> {};

TEST_P(WaveLength, countsFramesAtTheOutputRate) {
    const WaveLengthCase& c = GetParam();
    makeEngine();
    const std::vector<float> samples(static_cast<std::size_t>(c.frames * c.format.channels), 0.5f);
    Voice& voice = open(writeWave("effect.wav", c.format, samples));
    EXPECT_EQ(voice.length(), c.outputFrames);

    // Resampling a flat signal keeps it flat, on both channels.
    voice.play();
    // The division drops part of a millisecond, so ten more are added to be past the end: 1234
    // frames are 27 ms after rounding down, and the clock moves 37.
    clock_.advance(1000 * c.outputFrames / kRate + 10);
    ASSERT_TRUE(voice.atEnd());
    // The mixer's headroom makes the output quieter than the 0.5 in the file, so the other frames
    // are compared with the first one, not with 0.5.
    const float level = device_->left(0);
    // Silence is flat too, so the level has to be above zero for the loop to mean anything.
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

TEST_F(AudioEngineTest, sumsVoicesKeepingChannelsApart) {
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

// The player's volume acts on the sum, so a sound already playing changes
// level at once, by exactly the factor, and comes back whole.
TEST_F(AudioEngineTest, theGainScalesEverySampleOfWhatIsAlreadyPlaying) {
    // The last frame before any change serves as the reference. The gains are 0.25, 0 and 1, which
    // a float multiplies without rounding, so the comparisons below can ask for equality.
    makeEngine();
    Voice& hum = open(writeFlatWave("hum.wav", kRate, 0.2f, -0.1f));
    hum.play();
    clock_.advance(100);
    const float left = device_->left(device_->written() - 1);
    const float right = device_->right(device_->written() - 1);
    ASSERT_GT(left, 0.0f);
    for (float gain : {0.25f, 0.0f, 1.0f}) {
        SCOPED_TRACE(gain);
        engine_->setGain(gain);
        // Taken right after setGain with no clock turn between, so the very first frame written
        // under the new gain is checked; a gradual change would fail here.
        const std::int64_t from = device_->written();
        clock_.advance(100);
        // Without new frames the loop below would check nothing and pass.
        ASSERT_GT(device_->written(), from);
        for (std::int64_t f = from; f < device_->written(); ++f) {
            ASSERT_EQ(device_->left(f), left * gain);
            ASSERT_EQ(device_->right(f), right * gain);
        }
    }
    // A gain of 0 silenced the voice on the way without stopping it.
    EXPECT_TRUE(hum.playing());
}

// Six voices at 0.9 add up to 5.4 before the headroom. The peak must equal 1.0, so the mix has to
// reach full scale and be held there; merely staying under it would fail as well.
TEST_F(AudioEngineTest, manyLoudVoicesNeverPassFullScale) {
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

void PrintTo(const SoundKind& c, std::ostream* os) {
    *os << c.name;
}

// Runs the same transport checks on a wave and on a tune. Both are kLength frames long, so each
// test's numbers hold for either kind.
class Transport : public AudioEngineTest, public ::testing::WithParamInterface<SoundKind> {
protected:
    static constexpr std::int64_t kLength = 4 * kQuarterFrames; // two seconds

    void SetUp() override {
        AudioEngineTest::SetUp();
        makeEngine();
        // A tune waits at position 0 until its font is loaded, so the font comes first here;
        // otherwise the tune would lag behind the wave in these checks.
        loadSoundFont();
        voice_ = &open(GetParam().midi ? writeFile("tune.mid", chordTune(0, 4))
                                       : writeFlatWave("hum.wav", kLength, 0.3f, 0.3f));
        ASSERT_EQ(voice_->length(), kLength);
    }

    Voice* voice_ = nullptr;
};

TEST_P(Transport, positionFollowsTheClockExactly) {
    clock_.advance(3); // out of step with any pump period
    voice_->play();
    EXPECT_TRUE(voice_->playing());
    clock_.advance(1000);
    // The clock has moved 1003 ms in all by now, but the position counts from the play: 1000 ms,
    // or 44100 frames.
    EXPECT_EQ(voice_->position(), kRate);
    clock_.advance(250);
    EXPECT_EQ(voice_->position(), framesIn(1250));
}

TEST_P(Transport, stopKeepsThePositionAndPlayResumesFromIt) {
    voice_->play();
    clock_.advance(500);
    voice_->stop();
    EXPECT_FALSE(voice_->playing());
    EXPECT_EQ(voice_->position(), kRate / 2);

    // A second passes while the voice is stopped and must not count. The position stays at 22050,
    // and 250 ms after resuming it is 33075, three quarters of a second.
    clock_.advance(1000);
    EXPECT_EQ(voice_->position(), kRate / 2);

    voice_->play();
    clock_.advance(250);
    EXPECT_EQ(voice_->position(), kRate * 3 / 4);
}

TEST_P(Transport, seekMovesWithoutChangingPlayingOrStopped) {
    voice_->play();
    clock_.advance(500);
    // The new position must show at once, before the clock moves again.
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

    // Targets outside the sound are clamped: -5 becomes 0, and 88205 becomes the length, 88200.
    voice_->seek(-5);
    EXPECT_EQ(voice_->position(), 0);
    voice_->seek(kLength + 5);
    EXPECT_EQ(voice_->position(), kLength);
}

TEST_P(Transport, stopsItselfExactlyAtItsEndAndStaysThere) {
    voice_->play();
    clock_.advance(1995);
    EXPECT_TRUE(voice_->playing());
    // The end at 2000 ms falls inside this step, which stops at 2005. The position must rest on
    // 88200 and not run on to where the clock is.
    clock_.advance(10);
    EXPECT_FALSE(voice_->playing());
    EXPECT_EQ(voice_->position(), kLength);
    EXPECT_TRUE(voice_->atEnd());
    // The voice ended by itself, and that alone must also stop the pump's timer and the device.
    EXPECT_EQ(clock_.running(), 0u);
    EXPECT_FALSE(device_->active());

    // Playing from the end does nothing; to be heard again the voice must be moved back first.
    voice_->play();
    EXPECT_FALSE(voice_->playing());
    clock_.advance(100);
    EXPECT_EQ(voice_->position(), kLength);
}

TEST_P(Transport, seekingAPlayingVoiceToItsEndStopsIt) {
    voice_->play();
    clock_.advance(100);
    // No clock turn follows: reaching the end through a seek must stop the voice and the timer at
    // once, without waiting for the next pump.
    voice_->seek(kLength);
    EXPECT_FALSE(voice_->playing());
    EXPECT_TRUE(voice_->atEnd());
    EXPECT_EQ(clock_.running(), 0u);
}

INSTANTIATE_TEST_SUITE_P(AudioEngine, Transport,
                         ::testing::Values(SoundKind{"Wave", false}, SoundKind{"Midi", true}),
                         [](const auto& info) { return info.param.name; });

// All voices share one timer. Two playing voices still make a count of 1, stopping the first
// leaves it, and stopping the last ends both timer and device.
TEST_F(AudioEngineTest, pumpsOnlyWhileSomethingPlays) {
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

TEST_F(AudioEngineTest, midiVoiceMakesMusicAndFallsSilentWhenStopped) {
    makeEngine();
    loadSoundFont();
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 8)));
    // Keeps the mixer writing while the tune is stopped.
    Voice& quiet = open(writeFlatWave("quiet.wav", 4 * kRate, 0.0f, 0.0f));
    quiet.play();

    tune.play();
    EXPECT_GT(peakOver(500), kAudible);
    tune.stop();
    // Exactly zero, not just under kSilent: a stopped tune leaves the mix, ring-out included. The
    // other voice holds nothing but zeros, so whatever is heard comes from the tune.
    EXPECT_EQ(peakOver(500), 0.0f);
}

// Once a rest has let the synth ring out it renders nothing, until the next note.
TEST_F(AudioEngineTest, midiRestIsSilentAndTheNextNoteSounds) {
    makeEngine();
    loadSoundFont();
    Track track;
    // The times are steps from the event before. The first note ends after one quarter, at 0.5 s,
    // and the next starts eight quarters later, at 4.5 s.
    track.at(0, {0xC0, kOrgan}).at(0, noteOn(60)).at(kDivision, noteOff(60));
    track.at(8 * kDivision, noteOn(64)).at(2 * kDivision, noteOff(64)).end();
    Voice& tune = open(writeFile("tune.mid", smf({track})));
    tune.play();
    EXPECT_GT(peakOver(500), kAudible);
    // Moves from 0.5 s to 3.5 s. The window from 3.5 s to 4 s must then be fully silent, and the
    // one from 4 s to 5 s takes in the note at 4.5 s.
    clock_.advance(3000);
    EXPECT_EQ(peakOver(500), 0.0f);
    EXPECT_GT(peakOver(1000), kAudible);
}

TEST_F(AudioEngineTest, midiResumeLeavesNoHangingNotes) {
    makeEngine();
    loadSoundFont();
    // The chord is held from 0 to 2 s; the stop comes in the middle of it.
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 4)));
    tune.play();
    EXPECT_GT(peakOver(500), kAudible);
    tune.stop();
    clock_.advance(100);

    // Resumes 0.5 s into the chord. Its notes began before that point and are not struck again, so
    // the next half second is silent although the chord lasts until 2 s.
    tune.play();
    clock_.advance(1);
    // Skips one synth block, which may still carry sound from before the stop.
    const std::int64_t from = device_->written() + kSynthBlockFrames;
    clock_.advance(500);
    EXPECT_LT(device_->peakSince(from), kSilent);
}

TEST_F(AudioEngineTest, midiSeekRestartsFromThere) {
    makeEngine();
    loadSoundFont();
    // Silent first second, then a chord for a second.
    Voice& tune = open(writeFile("tune.mid", chordTune(2, 2)));
    tune.play();
    EXPECT_LT(peakOver(500), kSilent);

    // One second is exactly where the chord starts, so events lying on the target itself must
    // still be played after the seek.
    tune.seek(kRate);
    EXPECT_GT(peakOver(200), kAudible);

    // Back into the silent first second while the chord is sounding. The chord must be cut off,
    // not left ringing over the rest.
    tune.seek(0);
    EXPECT_EQ(tune.position(), 0);
    EXPECT_TRUE(tune.playing());
    const std::int64_t from = device_->written() + kSynthBlockFrames;
    clock_.advance(300);
    EXPECT_LT(device_->peakSince(from), kSilent);
}

TEST_F(AudioEngineTest, midiSeekWhileStoppedRestoresTheInstrument) {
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
    // Passes the silent first second, so the 400 ms measured next begin with the note.
    clock_.advance(1000);
    const float playedThrough = peakOver(400);
    straight.stop();

    Voice& jumped = open(writeFile("b.mid", file));
    // This voice has not played yet, so the seek comes before its synth has been asked for. The
    // target is the same spot the other voice was measured from.
    jumped.seek(kRate);
    jumped.play();
    const float afterSeek = peakOver(400);
    // Two silent voices would agree with each other, so the reference has to be audible first.
    EXPECT_GT(playedThrough, kAudible);
    EXPECT_NEAR(afterSeek, playedThrough, playedThrough * 0.1f);
}

TEST_F(AudioEngineTest, midiPlayedBeforeTheSoundFontLoadsStartsWhenItDoes) {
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
    // The pump has run, but the tune had nothing to play from yet. It must wait at its first frame
    // and still count as playing, not skip ahead or end.
    EXPECT_EQ(tune.position(), 0);
    EXPECT_TRUE(tune.playing());

    EXPECT_GT(peakOver(300), kAudible);
    // The waiting time is not taken out of the tune: 300 ms after the font arrives the position is
    // 13230, with nothing missed at the start.
    EXPECT_EQ(tune.position(), framesIn(300));
}

// Every tune is opened at start-up, long before one plays: the font is asked
// for by the first play (or by loadSoundFontSoon), once, and each tune's
// synth by its own first play.
TEST_F(AudioEngineTest, theSoundFontIsAskedForByTheFirstTuneThatPlays) {
    int asked = 0;
    auto device = std::make_unique<RecordingDevice>(clock_);
    device_ = device.get();
    engine_ = std::make_unique<AudioEngine>(clock_, std::move(device), kSoundFont,
                                            [this, &asked](std::function<void()> job) {
                                                // Counts each job the engine hands to the
                                                // background, then runs it on the clock's next turn
                                                // as soon() does.
                                                ++asked;
                                                clock_.soon(std::move(job));
                                            });
    Voice& first = open(writeFile("first.mid", chordTune(0, 4)));
    Voice& second = open(writeFile("second.mid", chordTune(0, 4)));
    clock_.advance(100);
    EXPECT_EQ(asked, 0);

    first.play();
    // One job for the font and one for this tune's synth. The second tune adds just its own synth,
    // making 3; stopping and playing the first again, or asking for the font once more, adds
    // nothing.
    EXPECT_EQ(asked, 2);
    second.play();
    first.stop();
    first.play();
    engine_->loadSoundFontSoon();
    EXPECT_EQ(asked, 3);
    EXPECT_GT(peakOver(300), kAudible);
}

TEST_F(AudioEngineTest, withoutASoundFontMusicIsSilentButKeepsTime) {
    // Nothing is written at this path, so the load fails. The tune must still reach 44100 after a
    // second and end after two, as if it were heard.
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

TEST_F(AudioEngineTest, brokenSoundFontIsLikeNone) {
    makeEngine(writeFile("broken.sf2", Bytes(1000, 0x55)));
    loadSoundFont();
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 1)));
    // The tune is one quarter long, 500 ms, so the 600 ms below take it past its end.
    tune.play();
    EXPECT_EQ(peakOver(600), 0.0f);
    EXPECT_TRUE(tune.atEnd());
}

TEST_F(AudioEngineTest, destroyingAPlayingVoiceSilencesIt) {
    makeEngine();
    loadSoundFont();
    voices_.push_back(engine_->open(writeFile("tune.mid", chordTune(0, 8))));
    voices_.back()->play();
    EXPECT_GT(peakOver(300), kAudible);
    // Destroys the voice without stopping it first. It must take itself out of the mix, and as it
    // was the last one playing, the timer and the device stop with it.
    voices_.clear();
    EXPECT_EQ(clock_.running(), 0u);
    EXPECT_FALSE(device_->active());
}

TEST_F(AudioEngineTest, voicesOutlivingTheEngineGoQuiet) {
    makeEngine();
    loadSoundFont();
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 4)));
    Voice& effect = open(writeFlatWave("hum.wav", kRate, 0.1f, 0.1f));
    tune.play();
    effect.play();
    clock_.advance(100);
    // The voices stay in voices_ and are used below without their engine. The device goes with the
    // engine, so device_ must not be touched from here on.
    engine_.reset();
    EXPECT_EQ(clock_.running(), 0u);

    EXPECT_FALSE(tune.playing());
    // The position reached after 100 ms, 4410 frames, survives the engine.
    EXPECT_EQ(tune.position(), kRate / 10);
    // Without an engine, play and stop change nothing, but a seek still moves the position, which
    // is 0 at the end.
    tune.play();
    tune.seek(0);
    effect.play();
    effect.stop();
    EXPECT_FALSE(tune.playing());
    EXPECT_FALSE(effect.playing());
    clock_.advance(100);
    EXPECT_EQ(tune.position(), 0);
}

TEST_F(AudioEngineTest, enginesShareTheSoundFontAndEndInAnyOrder) {
    // Declared first so that it outlives the engine and the tune that run on it.
    ManualClock otherClock;
    auto otherDevice = std::make_unique<RecordingDevice>(otherClock);
    // Ownership moves to the engine below, so this reference is good only until that engine is
    // reset.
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

// Sets an environment variable for the length of a scope, then puts back the old value, or removes
// the variable if there was none.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string, because the pointer from getenv may stop being valid once
            // setenv changes the variable.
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
    // Real time, not the test's manual clock: the threads waited for run on their own. `done` is
    // asked before the first sleep and then about every 5 ms, so a condition that also advances
    // the manual clock moves it one step per look.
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
    // Linux lists each thread of the process as a directory here, and its `comm` file holds the
    // thread's name, cut to 15 characters.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // If the thread ends between the listing and this read, the name stays empty and matches
        // no prefix.
        std::getline(comm, name);
        count += name.starts_with(prefix) ? 1 : 0;
    }
    return count;
}

// Whether the thread named `name` sleeps, and how often it has slept so far.
struct ThreadRest {
    bool sleeping = false;
    // Stays -1 when no thread of that name was found.
    long switches = -1;
};
ThreadRest threadRest(const std::string& name) {
    ThreadRest rest;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line != name) {
            continue;
        }
        std::ifstream status(task.path() / "status");
        while (std::getline(status, line)) {
            if (line.starts_with("State:")) {
                rest.sleeping = line.find("S (sleeping)") != std::string::npos;
            } else if (line.starts_with("voluntary_ctxt_switches:")) {
                // The kernel counts each time a thread gives up the processor to wait. If two
                // readings are equal and the thread sleeps at both, it did not wake in between.
                rest.switches = std::stol(line.substr(line.find(':') + 1));
            }
        }
    }
    return rest;
}

constexpr char kSdlAudioThread[] = "SDLAudio";

// The card pulls the sound in its own time, whatever the clock says; and
// since even paused SDL's thread wakes dozens of times a second, there is no
// such thread while nothing plays.
TEST_F(AudioEngineTest, sdlPlaysInItsOwnTimeAndOnlyWhileSomethingPlays) {
    // SDL's dummy driver takes sound at a real card's pace without needing one. It has to be set
    // before the engine is made.
    const EnvironmentOverride driver("SDL_AUDIODRIVER", "dummy");
    // With no device given, the engine opens SDL itself.
    engine_ = std::make_unique<AudioEngine>(clock_, nullptr, kSoundFont);
    EXPECT_EQ(engine_->sampleRate(), kRate);
    Voice& longOne = open(writeFlatWave("long.wav", 20 * kRate, 0.1f, 0.1f));
    Voice& shortOne = open(writeFlatWave("short.wav", kRate / 5, 0.1f, 0.1f));
    // Opening voices alone must not start SDL's thread.
    EXPECT_EQ(threadsNamed(kSdlAudioThread), 0);

    longOne.play();
    // SDL's thread names itself once it runs.
    EXPECT_TRUE(waitUntil([&] { return threadsNamed(kSdlAudioThread) == 1; }));
    // The mixer hands itself to the card at its next look; from then on the
    // card plays ahead of this slow clock.
    EXPECT_TRUE(waitUntil([&] {
        // Each look moves the clock by 1 ms while the card runs in real time. The loop ends when
        // the voice is more than 4410 frames, a tenth of a second, ahead of what the clock alone
        // would give.
        clock_.advance(1);
        return longOne.position() > framesIn(clock_.now()) + kRate / 10;
    }));
    // The clock jumps ten seconds at once. A voice that followed it would be past 441000 frames;
    // one that follows the card has hardly moved.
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
    // What drained from the card after the stop must not be added to the position.
    EXPECT_EQ(longOne.position(), stoppedAt);
    EXPECT_EQ(clock_.running(), 0u);

    // Brought back for the next sound, which ends on its own (the slow
    // clock only lets the mixer look in).
    shortOne.play();
    EXPECT_TRUE(waitUntil([&] {
        clock_.advance(1);
        return !shortOne.playing();
    }));
    EXPECT_EQ(shortOne.position(), shortOne.length());
    EXPECT_TRUE(waitUntil([&] {
        clock_.advance(10);
        return threadsNamed(kSdlAudioThread) == 0;
    }));
    EXPECT_EQ(clock_.running(), 0u);
}

// A tune asked for at start-up loads without holding up the program.
TEST_F(AudioEngineTest, soundFontLoadsOnAWorkerAndTheTuneWaitsForIt) {
    // No background is passed, so the font loads on the engine's own worker thread, and the test
    // has to wait in real time.
    engine_ = std::make_unique<AudioEngine>(clock_, std::make_unique<RecordingDevice>(clock_),
                                            kSoundFont);
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 4)));
    tune.play();
    EXPECT_TRUE(waitUntil([&] {
        // The clock has to move for the mixer to look for the synth; until it is ready the tune
        // stays at 0.
        clock_.advance(10);
        return tune.position() > 0;
    }));
    EXPECT_TRUE(tune.playing());
}

TEST_F(AudioEngineTest, playsOnSilentlyWithoutASoundCard) {
    // SDL knows no driver by this name, so opening the card fails. The engine must then follow the
    // clock exactly: 1000 ms give 44100 frames.
    const EnvironmentOverride driver("SDL_AUDIODRIVER", "no-such-driver");
    engine_ = std::make_unique<AudioEngine>(clock_, nullptr, kSoundFont);
    Voice& effect = open(writeFlatWave("hum.wav", 2 * kRate, 0.1f, 0.1f));
    effect.play();
    clock_.advance(1000);
    EXPECT_EQ(effect.position(), kRate);
}

// Tunes render ahead on a thread of the audio layer, which sleeps once
// every tune's ring is full: a stopped tune costs no wakeups.
TEST_F(AudioEngineTest, tunesRenderAheadOnAThreadThatSleepsAtRest) {
    makeEngine();
    loadSoundFont();
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 8)));
    tune.play();
    // Shows that the tune was really being rendered before its thread is watched at rest.
    EXPECT_GT(peakOver(300), kAudible);
    tune.stop();
    ThreadRest rest;
    ASSERT_TRUE(waitUntil([&] {
        rest = threadRest("zvortan-ahead");
        // Keeps the last reading in `rest`, so its switch count belongs to the moment the thread
        // was first seen asleep.
        return rest.sleeping;
    }));
    clock_.advance(10000);
    const ThreadRest later = threadRest("zvortan-ahead");
    EXPECT_TRUE(later.sleeping);
    // Ten seconds went by on the clock, yet the count is the same: the thread was not woken once
    // for the stopped tune.
    EXPECT_EQ(later.switches, rest.switches);
}

} // namespace
