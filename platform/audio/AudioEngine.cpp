#include "platform/audio/AudioEngine.h"

#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Limits.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/Libraries.h"
#include "platform/audio/MidiFile.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SoundFont.h"
#include "platform/audio/Sources.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::audio {

namespace {

// Enough to tell a standard MIDI file from a RIFF-wrapped one.
constexpr std::size_t kSniffBytes = 12;
constexpr std::string_view kCannotOpenMessage = "Cannot open file: ";
constexpr std::string_view kMidiExtensions[] = {".mid", ".midi", ".rmi", ".kar"};

bool namedLikeMidi(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(std::begin(kMidiExtensions), std::end(kMidiExtensions),
                       [&](std::string_view ext) { return lower.ends_with(ext); });
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file if its content says MIDI; nothing if it is something else,
// left to libsndfile to judge.
std::optional<std::vector<std::uint8_t>> readIfMidi(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        if (namedLikeMidi(path)) {
            throw SoundOpenError(std::string(kCannotOpenMessage) + std::strerror(errno));
        }
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(kSniffBytes);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    if (!looksLikeMidi(bytes)) {
        return std::nullopt;
    }
    std::uint8_t block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
        bytes.insert(bytes.end(), block, block + got);
        if (static_cast<std::int64_t>(bytes.size()) > limits::kMaxMidiFileBytes) {
            throw SoundOpenError(std::string(kTooLongMidiMessage));
        }
    }
    if (std::ferror(file.get()) != 0) {
        throw SoundOpenError(std::string(kCannotOpenMessage) + std::strerror(errno));
    }
    return bytes;
}

} // namespace

// Loads the SoundFont in the background, once.
class AudioEngine::SoundFontLoader {
public:
    SoundFontLoader(std::string path, Background background)
        : path_(std::move(path)), background_(std::move(background)),
          slot_(std::make_shared<SoundFontSlot>()) {
        if (!background_) {
            background_ = [this](std::function<void()> job) { worker_ = std::thread(job); };
        }
    }

    ~SoundFontLoader() {
        if (worker_.joinable()) {
            worker_.join();
        }
    }

    SoundFontLoader(const SoundFontLoader&) = delete;
    SoundFontLoader& operator=(const SoundFontLoader&) = delete;

    void loadSoon() {
        if (slot_->state != SoundFontSlot::State::NotRequested) {
            return;
        }
        slot_->state = SoundFontSlot::State::Loading;
        background_([slot = slot_, path = path_] {
            // A missing or broken font leaves the music silent, nothing more.
            slot->font = SoundFont::load(path);
            slot->state =
                slot->font ? SoundFontSlot::State::Loaded : SoundFontSlot::State::Unavailable;
            // FluidSynth has brought SDL in already: resolving it here spares
            // the first sound that work on the program's thread.
            sdlLibrary();
        });
    }

    const std::shared_ptr<SoundFontSlot>& slot() const { return slot_; }

private:
    std::string path_;
    Background background_;
    std::shared_ptr<SoundFontSlot> slot_;
    std::thread worker_;
};

AudioEngine::AudioEngine(Clock& clock, std::unique_ptr<AudioDevice> device,
                         std::string soundFontPath, Background background) {
    if (!device) {
        device = openSdlDevice(clock);
    }
    mixer_ = std::make_unique<Mixer>(clock, std::move(device));
    soundFont_ = std::make_unique<SoundFontLoader>(std::move(soundFontPath), std::move(background));
}

AudioEngine::~AudioEngine() {
    // Voices go quiet before the font's loader is waited for.
    mixer_.reset();
    soundFont_.reset();
}

std::unique_ptr<Voice> AudioEngine::open(const std::string& path) {
    const int rate = mixer_->sampleRate();
    std::unique_ptr<Source> source;
    if (auto midi = readIfMidi(path)) {
        // Opened at start-up, a tune may not play for a while: the font is
        // asked for at its first play, if nothing has asked for it before.
        source = makeMidiSource(parseMidi(*midi, rate), soundFont_->slot(), rate,
                                [loader = soundFont_.get()] { loader->loadSoon(); });
    } else {
        try {
            source = openWave(path, rate);
        } catch (const SoundOpenError&) {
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

} // namespace platform::audio
