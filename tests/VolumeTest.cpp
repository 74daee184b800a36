// SPDX-License-Identifier: GPL-3.0-or-later
// How loud the game is: the keys on every screen, the level shown for a
// moment, what the settings file keeps, and what the speaker hears.

#include "Harness.h"
#include "NoSettings.h"

#include "game/Unit2.h"
#include "game/Unit3.h"
#include "game/Unit5.h"
#include "game/Unit6.h"
#include "platform/store/KeptFile.h"
#include "platform/store/Settings.h"
#include "platform/view/FormView.h"
#include "screens/Unit1.h"
#include "screens/Unit4.h"
#include "screens/Unit7.h"
#include "screens/Unit8.h"
#include "screens/Unit9.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace platform;

namespace {

class Volume : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(program->started()); }
    void restart() {
        program.reset();
        program.emplace();
        ASSERT_TRUE(program->started());
    }
    Application& app() { return *program->app; }
    // A key as the toolkit delivers it: to the focused widget if the screen
    // has one (a push button, a text box), else to the screen's window.
    void press(TForm& form, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier,
               bool autoRepeat = false) {
        QWidget* window = form.view().window();
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QKeyEvent down(QEvent::KeyPress, key, mods, QString(), autoRepeat);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods, QString(), autoRepeat);
        QApplication::sendEvent(target, &up);
    }
    float gain() { return program->audio->gain(); }
    void advance(std::int64_t ms) { program->advance(ms); }

    NoSettings noSettings;
    std::optional<Program> program{std::in_place};
};

struct Screen {
    const char* name;
    std::function<TForm&()> form;
    // Where the key lands: a widget of the screen that has the focus, if any.
    std::function<QWidget*()> focus;
};

const Screen kScreens[] = {
    {"intro", []() -> TForm& { return *Form4; }, []() -> QWidget* { return nullptr; }},
    {"menu, a button focused", []() -> TForm& { return *Fmain; },
     []() -> QWidget* { return Fmain->view().widgetFor(Fmain->Button2); }},
    {"race", []() -> TForm& { return *Form2; }, []() -> QWidget* { return nullptr; }},
    {"arcade", []() -> TForm& { return *Form3; }, []() -> QWidget* { return nullptr; }},
    {"race chooser", []() -> TForm& { return *Form5; }, []() -> QWidget* { return nullptr; }},
    {"arcade chooser", []() -> TForm& { return *Form6; }, []() -> QWidget* { return nullptr; }},
    {"victory", []() -> TForm& { return *Form7; }, []() -> QWidget* { return nullptr; }},
    {"about, the text focused", []() -> TForm& { return *Form8; },
     []() -> QWidget* { return Form8->view().widgetFor(Form8->Memo1); }},
    {"help, the text focused", []() -> TForm& { return *Form9; },
     []() -> QWidget* { return Form9->view().widgetFor(Form9->Memo1); }},
};

struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int volume;
    bool muted;
};

const Qt::KeyboardModifiers kKeypad = Qt::KeypadModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

// From the default, 10 and sound on.
const Step kSteps[] = {
    {Qt::Key_Minus, Qt::NoModifier, 9, false},
    {Qt::Key_Minus, kKeypad, 8, false},
    {Qt::Key_Underscore, kShift, 7, false},
    {Qt::Key_Plus, kShift, 8, false},
    {Qt::Key_Plus, kKeypad, 9, false},
    {Qt::Key_Equal, Qt::NoModifier, 10, false},
    {Qt::Key_Equal, Qt::NoModifier, 10, false},
    {Qt::Key_M, Qt::NoModifier, 10, true},
    {Qt::Key_M, kShift, 10, false},
    // M's key under a Russian layout.
    {static_cast<Qt::Key>(u'Ь'), Qt::NoModifier, 10, true},
    {static_cast<Qt::Key>(u'Ь'), Qt::NoModifier, 10, false},
};

TEST_F(Volume, theSoundKeysWorkOnEveryScreenWhereverTheFocusIsAndReachNoScreen) {
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.name);
        restart();
        TForm& form = screen.form();
        form.Show();
        if (QWidget* focus = screen.focus()) {
            focus->setFocus();
        }
        const std::vector<std::string> shown = program->visibleScreens();
        const int errors = int(program->reporter.errors.size());
        for (const Step& step : kSteps) {
            SCOPED_TRACE(QKeySequence(step.key | step.mods).toString().toStdString());
            press(form, step.key, step.mods);
            EXPECT_EQ(app().volume(), step.volume);
            EXPECT_EQ(app().muted(), step.muted);
            EXPECT_EQ(app().levelShownOn(), &form);
        }
        // No screen did anything with them: nothing opened, closed or failed.
        EXPECT_EQ(program->visibleScreens(), shown);
        EXPECT_EQ(int(program->reporter.errors.size()), errors);
        EXPECT_FALSE(app().Terminated());
    }
}

TEST_F(Volume, theOtherKeysOnTheseScreensDoWhatTheyDidBefore) {
    // Ctrl with them still zooms, and the race's keys still steer and pause.
    press(*Form4, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(app().zoom(), 2);
    EXPECT_EQ(app().volume(), 10);
    press(*Form4, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(app().zoom(), 1);
    EXPECT_EQ(app().volume(), 10);
    EXPECT_EQ(app().levelShownOn(), nullptr);

    program->clickBackground(*Form4);
    program->click(Fmain->Button2);
    program->click(Form5->Image1);
    program->click(Form2->SpeedButton2);
    const int bonus = Unit2::SpeedBonus;
    press(*Form2, Qt::Key_Up);
    EXPECT_EQ(Unit2::SpeedBonus, bonus + 2);
    press(*Form2, Qt::Key_Down);
    EXPECT_EQ(Unit2::SpeedBonus, bonus);
    EXPECT_EQ(app().volume(), 10);
    press(*Form2, Qt::Key_P);
    EXPECT_TRUE(Form2->PauseLabel.Visible);
    EXPECT_FALSE(app().muted());
}

TEST_F(Volume, theLevelStaysBetweenNothingAndFullAndMuteKeepsIt) {
    Form2->Show();
    // Held down, Minus steps on; a held M switches once.
    for (int i = 0; i < 12; ++i) {
        press(*Form2, Qt::Key_Minus, Qt::NoModifier, i > 0);
    }
    EXPECT_EQ(app().volume(), 0);
    EXPECT_EQ(gain(), 0.0f);
    for (int i = 0; i < 6; ++i) {
        press(*Form2, Qt::Key_Plus, kShift);
    }
    EXPECT_EQ(app().volume(), 6);
    EXPECT_FLOAT_EQ(gain(), Application::gainFor(6));

    press(*Form2, Qt::Key_M);
    press(*Form2, Qt::Key_M, Qt::NoModifier, true);
    EXPECT_TRUE(app().muted());
    EXPECT_EQ(app().volume(), 6);
    EXPECT_EQ(gain(), 0.0f);
    press(*Form2, Qt::Key_M);
    EXPECT_FALSE(app().muted());
    EXPECT_FLOAT_EQ(gain(), Application::gainFor(6));

    // A step while muted is heard at once.
    press(*Form2, Qt::Key_M);
    press(*Form2, Qt::Key_Plus, kShift);
    EXPECT_FALSE(app().muted());
    EXPECT_EQ(app().volume(), 7);
    for (int i = 0; i < 12; ++i) {
        press(*Form2, Qt::Key_Equal);
    }
    EXPECT_EQ(app().volume(), 10);
    EXPECT_EQ(gain(), 1.0f);
}

TEST_F(Volume, eachStepIsTheSameNumberOfDecibelsAndNothingIsSilence) {
    EXPECT_EQ(Application::gainFor(10), 1.0f);
    EXPECT_EQ(Application::gainFor(0), 0.0f);
    for (int v = 1; v < 10; ++v) {
        SCOPED_TRACE(v);
        EXPECT_NEAR(20 * std::log10(Application::gainFor(v + 1) / Application::gainFor(v)), 4.0,
                    1e-4);
    }
}

TEST_F(Volume, theLevelShowsOverTheScreenInFrontForASecondAndThenNothingIsLeft) {
    Form4->Hide();
    Fmain->Show();
    QWidget* window = Fmain->view().window();
    const QImage before = window->grab().toImage();

    press(*Fmain, Qt::Key_Minus);
    EXPECT_EQ(Fmain->view().notice(), "Громкость: 9");
    // Over the buttons too: it stands above every widget.
    EXPECT_NE(window->grab().toImage(), before);
    advance(600);
    press(*Fmain, Qt::Key_M);
    EXPECT_EQ(Fmain->view().notice(), "Звук выключен");
    // The last key counts the second from anew.
    program->advance(999);
    EXPECT_EQ(Fmain->view().notice(), "Звук выключен");
    const std::size_t timers = program->clock.running();
    program->advance(1);
    EXPECT_EQ(Fmain->view().notice(), "");
    EXPECT_EQ(app().levelShownOn(), nullptr);
    EXPECT_EQ(program->clock.running(), timers - 1) << "no timer left once it is gone";
    EXPECT_EQ(window->grab().toImage(), before);
}

TEST_F(Volume, theLevelGoesWhereTheKeyIsAndLeavesTheScreenItWasOn) {
    Form2->Show();
    Form5->Show();
    // No window of the game is active on the offscreen platform here: the
    // screen that took the key shows it.
    QApplication::setActiveWindow(nullptr);
    press(*Form5, Qt::Key_Minus);
    EXPECT_EQ(app().levelShownOn(), Form5);
    press(*Form2, Qt::Key_Minus);
    EXPECT_EQ(app().levelShownOn(), Form2);
    EXPECT_EQ(Form5->view().notice(), "");
    EXPECT_EQ(Form2->view().notice(), "Громкость: 8");
    // The screen in front, whichever took the key.
    QApplication::setActiveWindow(Form5->view().window());
    press(*Form2, Qt::Key_Minus);
    EXPECT_EQ(app().levelShownOn(), Form5);
    EXPECT_EQ(Form2->view().notice(), "");
    EXPECT_EQ(Form5->view().notice(), "Громкость: 7");
}

TEST_F(Volume, aZoomedScreenShowsTheLevelAsTheZoomOneScreenEveryPixelABlock) {
    Form2->Show();
    QWidget* window = Form2->view().window();
    press(*Form2, Qt::Key_Minus);
    const QImage one = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    app().setZoom(2);
    QCoreApplication::processEvents();
    const QImage two = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(two.size(), one.size() * 2);
    int differing = 0;
    for (int y = 0; y < two.height(); ++y) {
        for (int x = 0; x < two.width(); ++x) {
            differing += two.pixel(x, y) == one.pixel(x / 2, y / 2) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
    app().setZoom(1);
}

TEST_F(Volume, theLevelIsRememberedAcrossARunAndABrokenFileIsIgnored) {
    press(*Form4, Qt::Key_Minus);
    press(*Form4, Qt::Key_Minus);
    press(*Form4, Qt::Key_Minus);
    press(*Form4, Qt::Key_M);
    EXPECT_EQ(loadSettings().volume, 7);
    EXPECT_TRUE(loadSettings().mute);
    restart();
    EXPECT_EQ(app().volume(), 7);
    EXPECT_TRUE(app().muted());
    EXPECT_EQ(gain(), 0.0f);
    press(*Form4, Qt::Key_M);
    restart();
    EXPECT_FALSE(app().muted());
    EXPECT_FLOAT_EQ(gain(), Application::gainFor(7));
    // Nothing shown at start: the level appears only for a key.
    EXPECT_EQ(app().levelShownOn(), nullptr);

    std::ofstream(settingsFile().path(), std::ios::trunc) << "volume 3\nmute one\n";
    restart();
    EXPECT_EQ(app().volume(), 10);
    EXPECT_FALSE(app().muted());
    EXPECT_EQ(gain(), 1.0f);
}

// What the speaker hears of the race's tune, over the same stretch of it.
float tuneRms(Program& p) {
    Form2->MediaPlayer1.Rewind();
    Form2->MediaPlayer1.Play();
    p.speaker->takeRms();
    p.advance(3000);
    const float rms = p.speaker->takeRms();
    Form2->MediaPlayer1.Stop();
    p.advance(200);
    return rms;
}

TEST_F(Volume, theTuneAlreadyPlayingIsHeardQuieterAndMuteSilencesIt) {
    program->clickBackground(*Form4); // the intro's own sounds stay unplayed
    advance(500);                     // the SoundFont is in
    const float full = tuneRms(*program);
    ASSERT_GT(full, 0.01f);
    for (int i = 0; i < 5; ++i) {
        press(*Fmain, Qt::Key_Minus);
    }
    // Five steps of 4 dB are a tenth.
    EXPECT_NEAR(tuneRms(*program) / full, 0.1, 0.02);

    Form2->MediaPlayer1.Play();
    advance(500);
    ASSERT_GT(program->speaker->takePeak(), 0.0f);
    press(*Fmain, Qt::Key_M);
    advance(500);
    program->speaker->takePeak(); // one device buffer may have gone before
    advance(500);
    EXPECT_EQ(program->speaker->takePeak(), 0.0f);
    EXPECT_TRUE(Form2->MediaPlayer1.Playing()) << "muted, the tune goes on";
    press(*Fmain, Qt::Key_M);
    advance(500);
    EXPECT_GT(program->speaker->takePeak(), 0.0f);
}

} // namespace
