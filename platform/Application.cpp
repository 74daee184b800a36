#include "platform/Application.h"

#include "platform/Clock.h"
#include "platform/ErrorReporter.h"
#include "platform/Errors.h"
#include "platform/Form.h"
#include "platform/Settings.h"
#include "platform/audio/AudioEngine.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <new>
#include <utility>

namespace platform {

Application::Application(Clock& clock, audio::AudioEngine& audio, ErrorReporter& reporter,
                         std::string dataDir, const std::string& programPath)
    : clock_(clock), audio_(audio), reporter_(reporter), dataDir_(std::move(dataDir)),
      title_(titleFromPath(programPath)), soon_(std::make_unique<QObject>()) {}

Application::~Application() {
    for (auto& form : forms_)
        form->releaseView();
    while (!forms_.empty())
        forms_.pop_back();
    for (auto& reset : globals_)
        reset();
}

std::string Application::titleFromPath(const std::string& programPath) {
    std::string title = std::filesystem::path(programPath).stem().string();
    for (std::size_t i = 1; i < title.size(); ++i)
        title[i] = char(std::tolower(static_cast<unsigned char>(title[i])));
    if (!title.empty())
        title[0] = char(std::toupper(static_cast<unsigned char>(title[0])));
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
    if (!main)
        return;
    // A few bytes, read before the first frame because it is drawn at this size.
    const Settings settings = loadSettings();
    zoom_ = settings.zoom;
    fullscreen_ = settings.fullscreen;
    if (zoom_ != 1 || fullscreen_)
        viewChanged();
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
    if (zoom == zoom_ && fullscreen == fullscreen_)
        return;
    zoom_ = zoom;
    fullscreen_ = fullscreen;
    viewChanged();
    changeSettings([zoom, fullscreen](Settings& s) {
        s.zoom = zoom;
        s.fullscreen = fullscreen;
    });
}

void Application::viewKey(ViewKey key) {
    if (key == ViewKey::Fullscreen)
        setFullscreen(!fullscreen_);
    // Fullscreen takes the largest zoom that fits: a zoom key there would
    // change nothing the player sees.
    else if (!fullscreen_)
        setZoom(key == ViewKey::ZoomIn ? zoom_ + 1 : key == ViewKey::ZoomOut ? zoom_ - 1 : 1);
}

void Application::viewChanged() {
    // Owners first: a chooser in fullscreen takes its mode screen's zoom.
    for (const auto& form : forms_) {
        if (!form->PopupParent)
            form->rescaleView();
    }
    for (const auto& form : forms_) {
        if (form->PopupParent)
            form->rescaleView();
    }
}

int Application::Run() {
    Start();
    if (terminated_)
        return 0;
    looping_ = true;
    const int status = QCoreApplication::exec();
    looping_ = false;
    return status;
}

void Application::framePainted() {
    if (std::exchange(painted_, true))
        return;
    // Once the frame has gone out to the window system, not while it is drawn.
    QTimer::singleShot(0, soon_.get(), [this] { audio_.loadSoundFontSoon(); });
}

void Application::Terminate() {
    terminated_ = true;
    // Not quit(): that first asks every visible window to close, a screen's
    // window turns the request into a hide and refuses, and the quit is dropped.
    if (looping_)
        QCoreApplication::exit(0);
}

namespace {

struct Running {
    explicit Running(int& depth) : depth_(++depth) {}
    ~Running() { --depth_; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    int& depth_;
};

} // namespace

void Application::dispatch(const std::function<void()>& handler, bool fromTimer) {
    // Events still queued when the end was asked for find nobody home.
    if (terminated_)
        return;
    const bool called = std::exchange(called_, false);
    if (running_ > 0 && !called)
        ++reentries_;
    {
        Running running(running_);
        try {
            handler();
        } catch (const HandlerError& e) {
            report(e.what(), fromTimer);
        } catch (const std::bad_alloc&) {
            report("Out of memory", fromTimer);
        } catch (const std::exception& e) {
            // Whatever else stops a handler is told too, and the game goes on.
            std::string text = e.what();
            while (!text.empty() && text.back() == '.')
                text.pop_back();
            report(text.empty() ? "Unexpected error" : text, fromTimer);
        } catch (...) {
            report("Unexpected error", fromTimer);
        }
    }
    if (running_ == 0)
        endIfNothingShown();
}

void Application::call(const std::function<void()>& handler) {
    called_ = true;
    dispatch(handler);
}

// Only after the outermost handler: inside one, a screen may hide before
// the next one shows.
void Application::endIfNothingShown() {
    if (!started_ || terminated_)
        return;
    for (const auto& form : forms_) {
        if (form->Visible)
            return;
    }
    Terminate();
}

// A report stays off the screen while the same one is still there (ticks go
// on under a message box). A failing tick says nothing the player has been
// told already: the next tick tries again, and a box every few ticks would
// make the game unplayable. A click is answered every time.
void Application::report(const std::string& message, bool fromTimer) {
    const std::string text = message + ".";
    if (onScreen_.count(text))
        return;
    if (fromTimer && told_.count(text))
        return;
    told_.insert(text);
    auto it = onScreen_.insert(text);
    // The failed handler has stopped: what runs under the box (ticks) runs
    // after it, not inside it.
    --running_;
    reporter_.showError(title_, text);
    ++running_;
    onScreen_.erase(it);
}

int Application::random(int n) {
    if (n < 1)
        return 0;
    if (randomSource_)
        return std::clamp(randomSource_(n), 0, n - 1);
    return std::uniform_int_distribution<int>(0, n - 1)(generator_);
}

void Application::randomize() {
    generator_.seed(static_cast<std::mt19937::result_type>(clock_.seed()));
}

} // namespace platform
