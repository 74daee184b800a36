// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Application.h"

#include "platform/Form.h"
#include "platform/KeptWriter.h"
#include "platform/Settings.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

namespace platform {

Application::Application(Clock& clock, audio::AudioEngine& audio, ErrorReporter& reporter,
                         std::string dataDir, const std::string& programPath)
    : clock_(clock), audio_(audio), dispatcher_(reporter, titleFromPath(programPath)),
      random_(clock), dataDir_(std::move(dataDir)) {
    dispatcher_.afterOutermost([this] { endIfNothingShown(); });
}

Application::~Application() {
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
