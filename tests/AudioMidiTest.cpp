// SPDX-License-Identifier: GPL-3.0-or-later
// Tunes through the synthesiser: notes, rests, resuming and seeking.

#include "AudioEngineFixture.h"

using namespace audiotest;

namespace {

using Midi = AudioEngineFixture;

TEST_F(Midi, midiVoiceMakesMusicAndFallsSilentWhenStopped) {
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
TEST_F(Midi, midiRestIsSilentAndTheNextNoteSounds) {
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

TEST_F(Midi, midiResumeLeavesNoHangingNotes) {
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

TEST_F(Midi, midiSeekRestartsFromThere) {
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

TEST_F(Midi, midiSeekWhileStoppedRestoresTheInstrument) {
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

} // namespace
