// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/Application.h"

#include "platform/audio/AudioEngine.h"
#include "platform/program/Preferences.h"
#include "platform/program/private/KeyCard.h"
#include "platform/store/KeptWriter.h"

#include <cctype>
#include <filesystem>
#include <utility>

namespace platform {

namespace {

// A voice of the mixer, timed as the elements time their sounds.
class VoiceSound final : public Sound {
public:
    VoiceSound(std::unique_ptr<audio::Voice> voice, const audio::AudioEngine& audio)
        : voice_(std::move(voice)), audio_(audio) {}
    void play() override { voice_->play(); }
    void stop() override { voice_->stop(); }
    void rewind() override { voice_->seek(0); }
    bool playing() const override { return voice_->playing(); }
    bool atEnd() const override { return voice_->atEnd(); }
    std::int64_t positionMs() const override {
        return voice_->position() * 1000 / audio_.sampleRate();
    }
    std::int64_t lengthMs() const override { return voice_->length() * 1000 / audio_.sampleRate(); }

private:
    std::unique_ptr<audio::Voice> voice_;
    const audio::AudioEngine& audio_;
};

} // namespace

Application::Application(Clock& clock, audio::AudioEngine& audio, ErrorReporter& reporter,
                         std::string dataDir, const std::string& programPath)
    : clock_(clock), audio_(audio), dispatcher_(reporter, titleFromPath(programPath)),
      random_(clock), dataDir_(std::move(dataDir)),
      view_(preferences_, [this] { screens_.rescale(); }),
      screens_(*this, view_.mode(),
               SharedKeys{[this](ViewKey key) { view_.viewKey(key); },
                          [this](SoundKey key, TForm& from) { sound_.soundKey(key, from); },
                          [this](TForm& from) { showKeyCard(from); }}),
      sound_(clock, audio, screens_, preferences_) {}

Application::~Application() {
    sound_.hideLevel();
    keyCard_.reset();
    screens_.release();
    // After the screens: the arcade keeps a game still going as it goes.
    // While the writer still runs: in place, the retry could wait for a lock
    // past the end's bound.
    preferences_.retry();
    finishKeptWrites();
}

std::unique_ptr<Sound> Application::openSound(const std::string& path) {
    return std::make_unique<VoiceSound>(audio_.open(path), audio_);
}

std::string Application::titleFromPath(const std::string& programPath) {
    std::string title = std::filesystem::path(programPath).stem().string();
    for (std::size_t i = 1; i < title.size(); ++i) {
        title[i] = char(std::tolower(static_cast<unsigned char>(title[i])));
    }
    if (!title.empty()) {
        title[0] = char(std::toupper(static_cast<unsigned char>(title[0])));
    }
    return title;
}

std::string Application::dataPath(const std::string& relative) const {
    return (std::filesystem::path(dataDir_) / relative).lexically_normal().string();
}

void Application::Start() {
    if (!screens_.MainForm()) {
        return;
    }
    // A few bytes, read before the first frame because it is drawn at this size.
    const Settings settings = preferences_.load();
    view_.restore(settings.zoom, settings.fullscreen);
    // Before the first sound.
    sound_.restore(settings.volume, settings.mute);
    screens_.start();
}

int Application::Run() {
    // From here on a kept file must not hold the screens up.
    keepInBackground(true);
    Start();
    return screens_.run();
}

void Application::showKeyCard(TForm& from) {
    TForm* front = screens_.front(&from);
    if (!front) {
        return;
    }
    if (!keyCard_) {
        keyCard_ = std::make_unique<KeyCard>(screens_);
    }
    keyCard_->show(*front);
}

TForm* Application::keyCardShownOn() const {
    return keyCard_ ? keyCard_->shownOn() : nullptr;
}

} // namespace platform
