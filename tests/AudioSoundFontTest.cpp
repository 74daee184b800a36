// SPDX-License-Identifier: GPL-3.0-or-later
// The SoundFont: when it loads, and a tune without one.

#include "AudioEngineFixture.h"

using namespace audiotest;

namespace {

using SoundFontLoading = AudioEngineFixture;

TEST_F(SoundFontLoading, midiPlayedBeforeTheSoundFontLoadsStartsWhenItDoes) {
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
// for by the first play (or by loadSoundFontSoon), once, and each tune's
// synth by its own first play.
TEST_F(SoundFontLoading, theSoundFontIsAskedForByTheFirstTuneThatPlays) {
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
    EXPECT_EQ(asked, 2);
    second.play();
    first.stop();
    first.play();
    engine_->loadSoundFontSoon();
    EXPECT_EQ(asked, 3);
    EXPECT_GT(peakOver(300), kAudible);
}

TEST_F(SoundFontLoading, withoutASoundFontMusicIsSilentButKeepsTime) {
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

TEST_F(SoundFontLoading, brokenSoundFontIsLikeNone) {
    makeEngine(writeFile("broken.sf2", Bytes(1000, 0x55)));
    loadSoundFont();
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 1)));
    tune.play();
    EXPECT_EQ(peakOver(600), 0.0f);
    EXPECT_TRUE(tune.atEnd());
}

TEST_F(SoundFontLoading, enginesShareTheSoundFontAndEndInAnyOrder) {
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

} // namespace
