// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include "app/Program.h"
#include "game/Unit2.h"
#include "game/Unit3.h"
#include "game/Unit5.h"
#include "game/Unit6.h"
#include "platform/media/Fonts.h"
#include "screens/Unit1.h"
#include "screens/Unit4.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

void NullAudio::heard(const float* stereo, int frames) {
    for (int i = 0; i < 2 * frames; ++i) {
        peak_ = std::max(peak_, std::fabs(stereo[i]));
        sumOfSquares_ += double(stereo[i]) * stereo[i];
    }
    squares_ += 2 * frames;
}

std::string sourceDir() {
    return ZVORTAN_DATA_DIR;
}

namespace {

// The handler that was in place before quietHeadless, which passes on to it whatever it does not
// drop.
QtMessageHandler toolkitDefault = nullptr;

// The headless platform can't raise windows and says so every time.
void quietHeadless(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support raise"))) {
        return;
    }
    toolkitDefault(type, context, message);
}

QApplication& prepared(QApplication& app) {
    // Otherwise Qt would leave the event loop by itself when the last window closes, and a test
    // could not tell that from the program's own end.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::installFonts(ZVORTAN_FONTS_DIR);
    return app;
}

} // namespace

struct HeadlessToolkit::State {
    // QApplication keeps the reference to `argc`, so the caller's variable must live as long as
    // this object.
    State(int& argc, char** argv) : app(argc, argv) { prepared(app); }
    QApplication app;
};

HeadlessToolkit::HeadlessToolkit(int& argc, char** argv) {
    // Must be set before the QApplication is made, since that is when the platform is chosen. The
    // last argument, 0, leaves a value from the caller's environment in force.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    toolkitDefault = qInstallMessageHandler(quietHeadless);
    state_ = std::make_unique<State>(argc, argv);
}

// Defaulted here, where State is complete, because unique_ptr needs the full type to delete it.
HeadlessToolkit::~HeadlessToolkit() = default;

DataFolder::DataFolder() {
    // Seeded once per process, so folders made one after another get different names and parallel
    // runs are unlikely to meet.
    static std::mt19937_64 names(std::random_device{}());
    path_ = (fs::temp_directory_path() / ("zvortan-data-" + std::to_string(names()))).string();
    fs::create_directories(path_);
    for (const char* folder : {"graphics", "sounds"}) {
        fs::copy(sourceDir() + "/" + folder, path_ + "/" + folder, fs::copy_options::recursive);
    }
}

DataFolder::~DataFolder() {
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal, which a destructor must
    // not do.
    fs::remove_all(path_, ignored);
}

void DataFolder::remove(const std::string& relative) const {
    // A name that does not exist is no error here.
    fs::remove(file(relative));
}

void DataFolder::write(const std::string& relative, const std::string& bytes) const {
    std::ofstream(file(relative), std::ios::binary | std::ios::trunc) << bytes;
}

Program::Program(const std::string& dataDir) {
    auto device = std::make_unique<NullAudio>(clock);
    // Kept before the device is moved into the engine, which owns it from then on; valid only
    // while `audio` lives.
    speaker = device.get();
    audio = std::make_unique<platform::audio::AudioEngine>(
        clock, std::move(device), app::kSoundFontPath,
        [this](std::function<void()> job) { clock.soon(std::move(job)); });
    app = std::make_unique<platform::Application>(
        clock, *audio, reporter, dataDir.empty() ? sourceDir() : dataDir, "/usr/games/zvortan");
    started_ = app::createScreens(*app, reporter);
    // When the screens could not be created nothing is started, so tests check started() before
    // touching a form.
    if (started_) {
        audio->loadSoundFontSoon();
        app->Start();
    }
}

Program::~Program() {
    // The application was given a reference to the audio engine, so it has to go first.
    app.reset();
    audio.reset();
}

int Program::loop(const std::function<void()>& firstEvent) {
    QMetaObject::invokeMethod(
        qApp,
        [&firstEvent] {
            firstEvent();
            // Queued only after `firstEvent` has returned, so an end asked for there is already
            // under way and its status wins. Otherwise this one stops the loop and the result is
            // kStillRunning.
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::exit(kStillRunning); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return app->Run();
}

void Program::click(platform::Control& control) {
    // Neither visibility nor enabling is looked at, so a handler can be run on a hidden screen
    // too. Without a handler nothing happens.
    if (control.OnClick) {
        app->dispatcher().dispatch(control.OnClick);
    }
}

void Program::clickBackground(platform::TForm& form) {
    if (form.OnClick) {
        app->dispatcher().dispatch(form.OnClick);
    }
}

void Program::key(platform::TForm& form, int virtualKey, bool autoRepeat) {
    // Goes straight to the form, past Qt's focus and event delivery; press() takes that longer
    // way.
    form.keyDown(virtualKey, autoRepeat);
}

void Program::press(platform::TForm& form, Qt::Key key, Qt::KeyboardModifiers mods,
                    bool autoRepeat) {
    QWidget* window = viewOf(form).window();
    // Keys go to the focused widget, or to the window when none has the focus. sendEvent is
    // synchronous, so the handlers have finished on return.
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent down(QEvent::KeyPress, key, mods, QString(), autoRepeat);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, QString(), autoRepeat);
    QApplication::sendEvent(target, &up);
}

// Each place is reached by clicking through the ones before it, starting from the intro of a fresh
// program. RaceGoing, for one, clicks Form4's background, Fmain->Button2, Form5->Image1 and
// Form2->SpeedButton2 in turn.
void Program::goTo(Place place) {
    switch (place) {
    case Place::Intro:
        return;
    case Place::Menu:
        clickBackground(*Form4);
        return;
    case Place::Help:
        goTo(Place::Menu);
        click(Fmain->Button4);
        return;
    case Place::About:
        goTo(Place::Menu);
        click(Fmain->Button5);
        return;
    case Place::RaceChooser:
        goTo(Place::Menu);
        click(Fmain->Button2);
        return;
    case Place::Race:
        goTo(Place::RaceChooser);
        click(Form5->Image1);
        return;
    case Place::RaceGoing:
        goTo(Place::Race);
        click(Form2->SpeedButton2);
        return;
    case Place::ArcadeChooser:
        goTo(Place::Menu);
        click(Fmain->Button1);
        return;
    case Place::Arcade:
        goTo(Place::ArcadeChooser);
        click(Form6->Image1);
        return;
    case Place::ArcadeGoing:
        goTo(Place::Arcade);
        click(Form3->SpeedButton2);
        return;
    }
}

platform::FormView& viewOf(const platform::TForm& form) {
    // The form must already have its view attached as observer; an observer of another type makes
    // the cast throw std::bad_cast.
    return dynamic_cast<platform::FormView&>(*form.observer());
}

std::vector<std::string> Program::visibleScreens() const {
    std::vector<std::string> shown;
    for (const auto& form : app->screens().forms()) {
        if (form->Visible) {
            shown.push_back(form->Caption);
        }
    }
    return shown;
}
