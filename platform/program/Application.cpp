// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/Application.h"

#include "platform/audio/AudioEngine.h"
#include "platform/elements/Form.h"
#include "platform/program/KeyCard.h"
#include "platform/store/KeptWriter.h"
#include "platform/store/Settings.h"
#include "platform/view/FormView.h"

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <utility>

namespace platform {

namespace {

// Each volume step below the top one takes this much off (dB): ten steps
// span 36 dB, from as the sounds are made down to a murmur, then silence.
constexpr float kDecibelsPerStep = 4.0f;

constexpr const char* kVolumeCaption = "Громкость: ";
constexpr const char* kMutedCaption = "Звук выключен";

} // namespace

Application::Application(Clock& clock, audio::AudioEngine& audio, ErrorReporter& reporter,
                         std::string dataDir, const std::string& programPath)
    : clock_(clock), audio_(audio), dispatcher_(reporter, titleFromPath(programPath)),
      random_(clock), dataDir_(std::move(dataDir)) {
    dispatcher_.afterOutermost([this] { endIfNothingShown(); });
}

Application::~Application() {
    hideLevel();
    keyCard_.reset();
    for (auto& form : forms_) {
        form->releaseView();
    }
    while (!forms_.empty()) {
        forms_.pop_back();
    }
    for (auto& reset : globals_) {
        reset();
    }
    // After the screens: the arcade keeps a game still going as it goes.
    finishKeptWrites();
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

void Application::adopt(std::unique_ptr<TForm> form) {
    TForm& created = *form;
    forms_.push_back(std::move(form));
    try {
        created.create();
    } catch (...) {
        created.releaseView();
        forms_.pop_back();
        globals_.back()();
        globals_.pop_back();
        throw;
    }
}

void Application::Start() {
    TForm* main = MainForm();
    if (!main) {
        return;
    }
    // A few bytes, read before the first frame because it is drawn at this size.
    const Settings settings = loadSettings();
    zoom_ = settings.zoom;
    fullscreen_ = settings.fullscreen;
    if (zoom_ != 1 || fullscreen_) {
        viewChanged();
    }
    // Before the first sound.
    volume_ = settings.volume;
    muted_ = settings.mute;
    applyGain();
    main->Show();
    started_ = true;
}

void Application::setZoom(int zoom) {
    setView(zoom, fullscreen_);
}

void Application::setFullscreen(bool fullscreen) {
    setView(zoom_, fullscreen);
}

void Application::setView(int zoom, bool fullscreen) {
    zoom = std::clamp(zoom, Settings::kMinZoom, Settings::kMaxZoom);
    if (zoom == zoom_ && fullscreen == fullscreen_) {
        return;
    }
    zoom_ = zoom;
    fullscreen_ = fullscreen;
    viewChanged();
    changeSettings([zoom, fullscreen](Settings& s) {
        s.zoom = zoom;
        s.fullscreen = fullscreen;
    });
}

void Application::viewKey(ViewKey key) {
    if (key == ViewKey::Fullscreen) {
        setFullscreen(!fullscreen_);
    }
    // Fullscreen takes the largest zoom that fits: a zoom key there would
    // change nothing the player sees.
    else if (!fullscreen_) {
        setZoom(key == ViewKey::ZoomIn ? zoom_ + 1 : key == ViewKey::ZoomOut ? zoom_ - 1 : 1);
    }
}

float Application::gainFor(int volume) {
    if (volume <= 0) {
        return 0.0f;
    }
    const int below = Settings::kMaxVolume - std::min(volume, Settings::kMaxVolume);
    return std::pow(10.0f, -kDecibelsPerStep * float(below) / 20.0f);
}

void Application::setVolume(int volume) {
    setSound(volume, muted_);
}

void Application::setMuted(bool muted) {
    setSound(volume_, muted);
}

void Application::setSound(int volume, bool muted) {
    volume = std::clamp(volume, 0, Settings::kMaxVolume);
    if (volume == volume_ && muted == muted_) {
        return;
    }
    volume_ = volume;
    muted_ = muted;
    applyGain();
    changeSettings([volume, muted](Settings& s) {
        s.volume = volume;
        s.mute = muted;
    });
}

void Application::applyGain() {
    audio_.setGain(muted_ ? 0.0f : gainFor(volume_));
}

void Application::soundKey(SoundKey key, TForm& from) {
    if (key == SoundKey::Mute) {
        setMuted(!muted_);
    } else {
        // A player who asks for a level wants to hear it.
        setSound(volume_ + (key == SoundKey::Louder ? 1 : -1), false);
    }
    showLevel(from);
}

void Application::showLevel(TForm& from) {
    TForm* front = &from;
    for (const auto& form : forms_) {
        if (form->Visible && form->view().window() == QApplication::activeWindow()) {
            front = form.get();
        }
    }
    if (levelShownOn_ && levelShownOn_ != front) {
        levelShownOn_->view().hideNotice();
    }
    levelShownOn_ = front;
    front->view().showNotice(muted_ ? std::string(kMutedCaption)
                                    : kVolumeCaption + std::to_string(volume_));
    // Each key shows the level for the full time again.
    if (levelTimer_) {
        clock_.stop(*levelTimer_);
    }
    levelTimer_ = clock_.start(kLevelShownMs, [this] { hideLevel(); });
}

void Application::hideLevel() {
    if (levelTimer_) {
        clock_.stop(*std::exchange(levelTimer_, std::nullopt));
    }
    if (levelShownOn_) {
        std::exchange(levelShownOn_, nullptr)->view().hideNotice();
    }
}

void Application::showKeyCard(TForm& from) {
    if (!keyCard_) {
        keyCard_ = std::make_unique<KeyCard>();
    }
    keyCard_->show(from);
}

TForm* Application::keyCardShownOn() const {
    return keyCard_ ? keyCard_->shownOn() : nullptr;
}

void Application::viewChanged() {
    // Owners first: a chooser in fullscreen takes its mode screen's zoom.
    for (const auto& form : forms_) {
        if (!form->PopupParent) {
            form->rescaleView();
        }
    }
    for (const auto& form : forms_) {
        if (form->PopupParent) {
            form->rescaleView();
        }
    }
}

int Application::Run() {
    // From here on a kept file must not hold the screens up.
    keepInBackground(true);
    Start();
    if (terminated_) {
        return 0;
    }
    looping_ = true;
    const int status = QCoreApplication::exec();
    looping_ = false;
    return status;
}

void Application::Terminate() {
    terminated_ = true;
    dispatcher_.stop();
    // Not quit(): that first asks every visible window to close, a screen's
    // window turns the request into a hide and refuses, and the quit is dropped.
    if (looping_) {
        QCoreApplication::exit(0);
    }
}

// When no screen is left visible the run ends as closing the main screen
// does: nothing runs unseen. Only after the outermost handler: inside one, a
// screen may hide before the next one shows.
void Application::endIfNothingShown() {
    if (!started_ || terminated_) {
        return;
    }
    for (const auto& form : forms_) {
        if (form->Visible) {
            return;
        }
    }
    Terminate();
}

} // namespace platform
