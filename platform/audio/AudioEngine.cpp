// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/AudioEngine.h"

#include "platform/audio/AudioDevice.h"
#include "platform/audio/private/MidiFile.h"
#include "platform/audio/private/Mixer.h"
#include "platform/audio/private/RenderAhead.h"
#include "platform/audio/private/SoundFontSlot.h"
#include "platform/audio/private/Sources.h"
#include "platform/base/Clock.h"
#include "platform/base/Errors.h"
#include "platform/base/Limits.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::audio {

namespace {

// Enough to tell a standard MIDI file from a RIFF-wrapped one.
constexpr std::size_t kSniffBytes = 12;
constexpr std::string_view kCannotOpenMessage = "Cannot open file: ";
// Kept in lower case, because namedLikeMidi() compares them with a lowered path.
constexpr std::string_view kMidiExtensions[] = {".mid", ".midi", ".rmi", ".kar"};

// The name never decides how a file is decoded; it only picks which error is reported when opening
// fails.
bool namedLikeMidi(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(std::begin(kMidiExtensions), std::end(kMidiExtensions),
                       [&](std::string_view ext) { return lower.ends_with(ext); });
}

// Lets the unique_ptr in readIfMidi() close the file on every way out, the throws included.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file if its content says MIDI; nothing if it is something else,
// left to libsndfile to judge.
std::optional<std::vector<std::uint8_t>> readIfMidi(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        // A file that can't be opened and isn't named like MIDI is reported as not MIDI, so open()
        // goes on to openWave(), whose own error then reaches the caller.
        if (namedLikeMidi(path)) {
            throw SoundOpenError(std::string(kCannotOpenMessage) + std::strerror(errno));
        }
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(kSniffBytes);
    // Shrinks to what was really read, so a file under 12 bytes is judged without the zero
    // padding.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    if (!looksLikeMidi(bytes)) {
        return std::nullopt;
    }
    std::uint8_t block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
        bytes.insert(bytes.end(), block, block + got);
        // Checked after each block, so an oversized file is given up at most 4096 bytes past the
        // limit instead of being read whole. A file of exactly the limit passes.
        if (static_cast<std::int64_t>(bytes.size()) > limits::kMaxMidiFileBytes) {
            throw SoundOpenError(std::string(kTooLongMidiMessage));
        }
    }
    // fread returns 0 both at the end and on an error; without this test a failed read would pass
    // for a shorter, complete file.
    if (std::ferror(file.get()) != 0) {
        throw SoundOpenError(std::string(kCannotOpenMessage) + std::strerror(errno));
    }
    return bytes;
}

} // namespace

AudioEngine::AudioEngine(Clock& clock, std::unique_ptr<AudioDevice> device,
                         std::string soundFontPath, loader::Background background) {
    if (!device) {
        device = openSdlDevice(clock);
    }
    ahead_ = std::make_shared<RenderAhead>();
    // Members are destroyed in reverse order of declaration, so the mixer goes before this
    // object's hold on ahead_.
    mixer_ = std::make_unique<Mixer>(clock, std::move(device));
    soundFont_ = std::make_shared<SoundFontSlot>(
        std::move(soundFontPath), background ? std::move(background) : loader::deviceThread());
}

// Nothing here waits for the background: a font still loading finishes into
// a slot that its job keeps alive.
AudioEngine::~AudioEngine() = default;

std::unique_ptr<Voice> AudioEngine::open(const std::string& path) {
    // Both kinds of source are built for the mixer's rate.
    const int rate = mixer_->sampleRate();
    std::unique_ptr<Source> source;
    if (auto midi = readIfMidi(path)) {
        source = makeMidiSource(parseMidi(*midi, rate), soundFont_, ahead_, rate);
    } else {
        try {
            source = openWave(path, rate);
        } catch (const SoundOpenError&) {
            // Content comes first: a wave file named tune.mid still opens as a wave. Only when
            // that fails too does the name matter, and the error then says it is not MIDI instead
            // of giving the wave reader's reason.
            if (namedLikeMidi(path)) {
                throw SoundOpenError(std::string(kNotMidiMessage));
            }
            throw;
        }
    }
    return std::make_unique<MixerVoice>(*mixer_, std::move(source));
}

void AudioEngine::loadSoundFontSoon() {
    soundFont_->loadSoon();
}

int AudioEngine::sampleRate() const {
    return mixer_->sampleRate();
}

void AudioEngine::setGain(float gain) {
    // Out-of-range values are pulled to the nearest end, so 1.5 becomes 1 and -0.2 becomes
    // silence.
    mixer_->setGain(std::clamp(gain, 0.0f, 1.0f));
}

float AudioEngine::gain() const {
    return mixer_->gain();
}

} // namespace platform::audio
