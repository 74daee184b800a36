// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ManualClock.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioEngine.h"
#include "platform/base/ErrorReporter.h"
#include "platform/elements/Controls.h"
#include "platform/elements/Form.h"
#include "platform/program/Application.h"
#include "platform/view/FormView.h"

#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Pulls the mixer at the manual clock's pace, like a sound card would, and
// remembers how loud what it was given was.
class NullAudio : public platform::audio::SilentDevice {
public:
    explicit NullAudio(ManualClock& clock) : SilentDevice(clock) {}

    void soundStarted() override { ++soundsAsked; }

    // Loudest sample written since the last call.
    float takePeak() { return std::exchange(peak_, 0.0f); }
    // Root mean square of what was written since the last call.
    float takeRms() {
        const double rms = squares_ > 0 ? std::sqrt(sumOfSquares_ / double(squares_)) : 0.0;
        sumOfSquares_ = 0;
        squares_ = 0;
        return float(rms);
    }

    // How often a sound was asked for while the device ran.
    int soundsAsked = 0;

private:
    void heard(const float* stereo, int frames) override;

    float peak_ = 0.0f;
    double sumOfSquares_ = 0;
    std::int64_t squares_ = 0;
};

// Keeps the reports instead of showing them. `whileShown` runs as if the
// player were still looking at the box, so ticks can fall due under it.
class RecordingReporter : public platform::ErrorReporter {
public:
    struct Report {
        std::string title;
        std::string text;
    };
    void showError(const std::string& title, const std::string& text) override {
        errors.push_back({title, text});
        if (whileShown) {
            whileShown();
        }
    }
    void showFatal(const std::string& title, const std::string& text) override {
        fatals.push_back({title, text});
    }
    std::vector<Report> errors;
    std::vector<Report> fatals;
    std::function<void()> whileShown;
};

// A copy of the game's data folders that a test may break.
class DataFolder {
public:
    DataFolder();
    ~DataFolder();
    const std::string& path() const { return path_; }
    std::string file(const std::string& relative) const { return path_ + "/" + relative; }
    void remove(const std::string& relative) const;
    void write(const std::string& relative, const std::string& bytes) const;

private:
    std::string path_;
};

// Where a test can take the program from its intro, each reached by the clicks
// a player would make. The vehicle picked is the car.
enum class Place {
    Intro,
    Menu,
    Help,
    About,
    RaceChooser, // the race with its chooser over it
    Race,        // the race, no game started yet
    RaceGoing,   // a game of the race under way
    ArcadeChooser,
    Arcade,
    ArcadeGoing,
};

// The whole program as main() starts it, on the manual clock, with silent
// audio and recorded reports.
class Program {
public:
    // Empty `dataDir`: the game's own data folders.
    explicit Program(const std::string& dataDir = {});
    ~Program();

    bool started() const { return started_; }
    // Runs the toolkit's event loop with `firstEvent` as its first event and
    // returns its exit status. The loop is asked to stop once it has gone
    // round again, so a program that did not end answers kStillRunning.
    static constexpr int kStillRunning = 99;
    int loop(const std::function<void()>& firstEvent);
    void advance(std::int64_t ms) { clock.advance(ms); }
    // What a click on the element or the screen's background, or a key-down, does.
    void click(platform::Control& control);
    void clickBackground(platform::TForm& form);
    void key(platform::TForm& form, int virtualKey, bool autoRepeat = false);
    // A key as the toolkit delivers it: to the focused widget if the screen
    // has one (a push button, a text box), else to the screen's window, whose
    // own keys and key map come before the screen.
    void press(platform::TForm& form, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier,
               bool autoRepeat = false);
    // From the intro, as it starts.
    void goTo(Place place);
    // Screens showing right now, by their captions.
    std::vector<std::string> visibleScreens() const;

    ManualClock clock;
    NullAudio* speaker = nullptr; // owned by the audio engine
    RecordingReporter reporter;
    std::unique_ptr<platform::audio::AudioEngine> audio;
    std::unique_ptr<platform::Application> app;

private:
    bool started_ = false;
};

std::string sourceDir();

// The view that shows a screen: what the player sees of it.
platform::FormView& viewOf(const platform::TForm& form);

// The toolkit as headless runs use it: offscreen unless the run asks for a
// real display, the game's faces, and windows that close without quitting.
class HeadlessToolkit {
public:
    HeadlessToolkit(int& argc, char** argv);
    ~HeadlessToolkit();
    HeadlessToolkit(const HeadlessToolkit&) = delete;
    HeadlessToolkit& operator=(const HeadlessToolkit&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Each test starts a fresh program.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(program.started()); }
    void advance(std::int64_t ms) { program.advance(ms); }
    void click(platform::Control& c) { program.click(c); }
    void key(platform::TForm& form, int vk, bool autoRepeat = false) {
        program.key(form, vk, autoRepeat);
    }
    void press(platform::TForm& form, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier,
               bool autoRepeat = false) {
        program.press(form, key, mods, autoRepeat);
    }
    void goTo(Place place) { program.goTo(place); }

    Program program;
};
