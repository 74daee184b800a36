// SPDX-License-Identifier: GPL-3.0-or-later
// The mixer: voices summed, the gain, full scale, and a voice that goes.

#include "AudioEngineFixture.h"

using namespace audiotest;

namespace {

using Mixing = AudioEngineFixture;

TEST_F(Mixing, sumsVoicesKeepingChannelsApart) {
    makeEngine();
    // The channels differ in both sign and size, so a swap or a blend of left and right would
    // break the -oneLeft / 2 ratio below.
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
    // Both voices play the same constant level, so the sum is exactly double wherever each one is
    // in the file.
    EXPECT_FLOAT_EQ(device_->left(device_->written() - 1), 2 * oneLeft);
    EXPECT_FLOAT_EQ(device_->right(device_->written() - 1), 2 * oneRight);
}

// The player's volume acts on the sum, so a sound already playing changes
// level at once, by exactly the factor, and comes back whole.
TEST_F(Mixing, theGainScalesEverySampleOfWhatIsAlreadyPlaying) {
    makeEngine();
    Voice& hum = open(writeFlatWave("hum.wav", kRate, 0.2f, -0.1f));
    hum.play();
    clock_.advance(100);
    const float left = device_->left(device_->written() - 1);
    const float right = device_->right(device_->written() - 1);
    ASSERT_GT(left, 0.0f);
    // Zero comes before 1.0 to show that a muted voice plays on and returns at its old level. The
    // levels captured above serve as the unscaled reference, so the engine has to start at a gain
    // of 1.
    for (float gain : {0.25f, 0.0f, 1.0f}) {
        SCOPED_TRACE(gain);
        engine_->setGain(gain);
        const std::int64_t from = device_->written();
        clock_.advance(100);
        // Without new frames the loop below would pass having compared nothing.
        ASSERT_GT(device_->written(), from);
        for (std::int64_t f = from; f < device_->written(); ++f) {
            ASSERT_EQ(device_->left(f), left * gain);
            ASSERT_EQ(device_->right(f), right * gain);
        }
    }
    EXPECT_TRUE(hum.playing());
}

TEST_F(Mixing, manyLoudVoicesNeverPassFullScale) {
    makeEngine();
    const std::string file = writeFlatWave("loud.wav", kRate, 0.9f, -0.9f);
    for (int i = 0; i < 6; ++i) {
        open(file).play();
    }
    // Unlimited, the sum would be 6 * 0.9 = 5.4. Equality also demands that the mix reaches full
    // scale, not just that it stays under it.
    EXPECT_FLOAT_EQ(peakOver(100), 1.0f);
}

TEST_F(Mixing, pumpsOnlyWhileSomethingPlays) {
    makeEngine();
    Voice& a = open(writeFlatWave("a.wav", kRate, 0.1f, 0.1f));
    Voice& b = open(writeFlatWave("b.wav", kRate, 0.1f, 0.1f));
    EXPECT_EQ(clock_.running(), 0u);

    a.play();
    b.play();
    // Two voices share one running timer, so stopping the first must leave it going for the
    // second.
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

TEST_F(Mixing, destroyingAPlayingVoiceSilencesIt) {
    makeEngine();
    loadSoundFont();
    voices_.push_back(engine_->open(writeFile("tune.mid", chordTune(0, 8))));
    voices_.back()->play();
    EXPECT_GT(peakOver(300), kAudible);
    // No stop() comes first: destroying the voice must by itself end the pumping and deactivate
    // the device.
    voices_.clear();
    EXPECT_EQ(clock_.running(), 0u);
    EXPECT_FALSE(device_->active());
}

TEST_F(Mixing, voicesOutlivingTheEngineGoQuiet) {
    makeEngine();
    loadSoundFont();
    Voice& tune = open(writeFile("tune.mid", chordTune(0, 4)));
    Voice& effect = open(writeFlatWave("hum.wav", kRate, 0.1f, 0.1f));
    tune.play();
    effect.play();
    clock_.advance(100);
    // Both voices are still playing here, and the references to them are used after the engine is
    // gone.
    engine_.reset();
    EXPECT_EQ(clock_.running(), 0u);

    EXPECT_FALSE(tune.playing());
    // The position reached survives the engine: 100 ms at kRate frames a second is kRate / 10.
    EXPECT_EQ(tune.position(), kRate / 10);
    // With no engine play() starts nothing, yet seek() still moves the position, which then stays
    // at 0 as the clock advances.
    tune.play();
    tune.seek(0);
    effect.play();
    effect.stop();
    EXPECT_FALSE(tune.playing());
    EXPECT_FALSE(effect.playing());
    clock_.advance(100);
    EXPECT_EQ(tune.position(), 0);
}

} // namespace
