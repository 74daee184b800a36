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

// Presses keys in a running program and checks the volume, the mute state, the notice drawn on a
// screen, the saved settings and the sound reaching a fake speaker. Time moves only through
// advance(), so notices expire and tunes play at exact moments. The settings outlive restart(),
// which is how a test sees what the next run loads, and also why a test that restarts in a loop
// must leave the level as it found it. The tables of screens and steps feed the first test; the
// others set up their own screens.
class SoundLevel : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(program->started()); }
    void restart() {
        program.reset();
        program.emplace();
        ASSERT_TRUE(program->started());
    }
    Application& app() { return *program->app; }
    void press(TForm& form, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier,
               bool autoRepeat = false) {
        program->press(form, key, mods, autoRepeat);
    }
    // The gain the audio engine applies, after volume and mute are combined, so it can be 0 while
    // volume() is not.
    float gain() { return program->audio->gain(); }
    void advance(std::int64_t ms) { program->advance(ms); }

    // Declared before the program, so it is in place before the first Program is built and goes
    // away after the last one.
    NoSettings noSettings;
    std::optional<Program> program{std::in_place};
};

// Holds functions rather than pointers, because the table is built before any program exists and
// restart() makes the forms again.
struct Screen {
    const char* name;
    std::function<TForm&()> form;
    // Where the key lands: a widget of the screen that has the focus, if any.
    std::function<QWidget*()> focus;
};

// A null focus leaves the focus as Show() set it. The named widgets are ones that could take a key
// for themselves, such as a memo.
const Screen kScreens[] = {
    {"intro", []() -> TForm& { return *Form4; }, []() -> QWidget* { return nullptr; }},
    {"menu, a button focused", []() -> TForm& { return *Fmain; },
     []() -> QWidget* { return viewOf(*Fmain).widgetFor(Fmain->Button2); }},
    {"race", []() -> TForm& { return *Form2; }, []() -> QWidget* { return nullptr; }},
    {"arcade", []() -> TForm& { return *Form3; }, []() -> QWidget* { return nullptr; }},
    {"race chooser", []() -> TForm& { return *Form5; }, []() -> QWidget* { return nullptr; }},
    {"arcade chooser", []() -> TForm& { return *Form6; }, []() -> QWidget* { return nullptr; }},
    {"victory", []() -> TForm& { return *Form7; }, []() -> QWidget* { return nullptr; }},
    {"about, the text focused", []() -> TForm& { return *Form8; },
     []() -> QWidget* { return viewOf(*Form8).widgetFor(Form8->Memo1); }},
    {"help, the text focused", []() -> TForm& { return *Form9; },
     []() -> QWidget* { return viewOf(*Form9).widgetFor(Form9->Memo1); }},
};

// The key to press and the state expected after it. Rows build on each other, so their order
// matters.
struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int volume;
    bool muted;
};

// Qt reports a keypad key with the same key code as the main one plus this modifier, so both forms
// need a row.
const Qt::KeyboardModifiers kKeypad = Qt::KeypadModifier;
// On a US layout Shift turns the minus key into Underscore and the equals key into Plus.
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

// The volume runs 10, 9, 8, 7, 8, 9, 10 and stays at 10 on the extra step up, then mute goes on
// and off twice. The steps end at the default they began from, so the settings saved for one
// screen give the next restart() the same start.
TEST_F(SoundLevel, theSoundKeysWorkOnEveryScreenWhereverTheFocusIsAndReachNoScreen) {
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.name);
        restart();
        TForm& form = screen.form();
        form.Show();
        if (QWidget* focus = screen.focus()) {
            focus->setFocus();
        }
        // Taken after Show(), so that the comparison below sees only what the keys did.
        const std::vector<std::string> shown = program->visibleScreens();
        const int errors = int(program->reporter.errors.size());
        for (const Step& step : kSteps) {
            SCOPED_TRACE(QKeySequence(step.key | step.mods).toString().toStdString());
            press(form, step.key, step.mods);
            EXPECT_EQ(app().sound().volume(), step.volume);
            EXPECT_EQ(app().sound().muted(), step.muted);
            EXPECT_EQ(app().sound().levelShownOn(), &form);
        }
        // No screen did anything with them: nothing opened, closed or failed.
        EXPECT_EQ(program->visibleScreens(), shown);
        EXPECT_EQ(int(program->reporter.errors.size()), errors);
        EXPECT_FALSE(app().screens().Terminated());
    }
}

TEST_F(SoundLevel, zoomSteeringSpeedAndPauseKeysLeaveTheLevelAlone) {
    // Ctrl with them still zooms, and the race's keys still steer and pause.
    press(*Form4, Qt::Key_Equal, Qt::ControlModifier);
    // Zoom goes from 1 to 2 and back, and no level is shown at any point.
    EXPECT_EQ(app().view().zoom(), 2);
    EXPECT_EQ(app().sound().volume(), 10);
    press(*Form4, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(app().view().zoom(), 1);
    EXPECT_EQ(app().sound().volume(), 10);
    EXPECT_EQ(app().sound().levelShownOn(), nullptr);

    program->goTo(Place::RaceGoing);
    // Read once the race is going, so the checks are on the change and not on a fixed starting
    // speed.
    const int bonus = Unit2::SpeedBonus;
    press(*Form2, Qt::Key_Up);
    EXPECT_EQ(Unit2::SpeedBonus, bonus + 2);
    press(*Form2, Qt::Key_Down);
    EXPECT_EQ(Unit2::SpeedBonus, bonus);
    EXPECT_EQ(app().sound().volume(), 10);
    press(*Form2, Qt::Key_P);
    EXPECT_TRUE(Form2->PauseLabel.Visible);
    EXPECT_FALSE(app().sound().muted());
}

// Walks the level as 10 to 0, up to 6, through mute, to 7 and up to 10, checking volume and gain
// separately because mute changes only the gain.
TEST_F(SoundLevel, theLevelStaysBetweenNothingAndFullAndMuteKeepsIt) {
    Form2->Show();
    // Held down, Minus steps on; a held M switches once.
    for (int i = 0; i < 12; ++i) {
        // The first press is a real one and the other eleven are auto-repeats. Ten steps reach 0
        // and the last two must not go below it.
        press(*Form2, Qt::Key_Minus, Qt::NoModifier, i > 0);
    }
    EXPECT_EQ(app().sound().volume(), 0);
    EXPECT_EQ(gain(), 0.0f);
    for (int i = 0; i < 6; ++i) {
        press(*Form2, Qt::Key_Plus, kShift);
    }
    EXPECT_EQ(app().sound().volume(), 6);
    // The qualifier is needed: inside these tests the plain name SoundLevel means the fixture.
    EXPECT_FLOAT_EQ(gain(), platform::SoundLevel::gainFor(6));

    press(*Form2, Qt::Key_M);
    // If the repeat counted as a press, it would switch the sound back on.
    press(*Form2, Qt::Key_M, Qt::NoModifier, true);
    EXPECT_TRUE(app().sound().muted());
    EXPECT_EQ(app().sound().volume(), 6);
    EXPECT_EQ(gain(), 0.0f);
    press(*Form2, Qt::Key_M);
    EXPECT_FALSE(app().sound().muted());
    EXPECT_FLOAT_EQ(gain(), platform::SoundLevel::gainFor(6));

    // A step while muted is heard at once.
    press(*Form2, Qt::Key_M);
    // One key does both things: it takes mute off and moves the kept 6 up to 7.
    press(*Form2, Qt::Key_Plus, kShift);
    EXPECT_FALSE(app().sound().muted());
    EXPECT_EQ(app().sound().volume(), 7);
    for (int i = 0; i < 12; ++i) {
        press(*Form2, Qt::Key_Equal);
    }
    EXPECT_EQ(app().sound().volume(), 10);
    EXPECT_EQ(gain(), 1.0f);
}

TEST_F(SoundLevel, eachStepIsTheSameNumberOfDecibelsAndNothingIsSilence) {
    EXPECT_EQ(platform::SoundLevel::gainFor(10), 1.0f);
    EXPECT_EQ(platform::SoundLevel::gainFor(0), 0.0f);
    // Starts at 1 because a ratio to the zero gain of level 0 has no finite decibel value.
    for (int v = 1; v < 10; ++v) {
        SCOPED_TRACE(v);
        EXPECT_NEAR(20 * std::log10(platform::SoundLevel::gainFor(v + 1) /
                                    platform::SoundLevel::gainFor(v)),
                    4.0, 1e-4);
    }
}

// The first key comes at 0 ms and the second at 600 ms. At 1599 ms the notice must still stand,
// though a second from the first key is long over, and at 1600 ms it must go.
TEST_F(SoundLevel, theLevelShowsOverTheScreenInFrontForASecondAndThenNothingIsLeft) {
    Form4->Hide();
    Fmain->Show();
    QWidget* window = viewOf(*Fmain).window();
    // The picture without a notice, compared again at the end to show that no pixel of it stays
    // behind.
    const QImage before = window->grab().toImage();

    press(*Fmain, Qt::Key_Minus);
    EXPECT_EQ(viewOf(*Fmain).notice(), "Громкость: 9");
    // Over the buttons too: it stands above every widget.
    EXPECT_NE(window->grab().toImage(), before);
    advance(600);
    press(*Fmain, Qt::Key_M);
    EXPECT_EQ(viewOf(*Fmain).notice(), "Звук выключен");
    // The last key counts the second from anew.
    program->advance(999);
    EXPECT_EQ(viewOf(*Fmain).notice(), "Звук выключен");
    // Counted one millisecond before the notice expires, so the drop of one is the notice's own
    // timer.
    const std::size_t timers = program->clock.running();
    program->advance(1);
    EXPECT_EQ(viewOf(*Fmain).notice(), "");
    EXPECT_EQ(app().sound().levelShownOn(), nullptr);
    EXPECT_EQ(program->clock.running(), timers - 1) << "no timer left once it is gone";
    EXPECT_EQ(window->grab().toImage(), before);
}

// The volume falls by one with each press wherever it is shown, so the number in the text also
// proves which press drew it.
TEST_F(SoundLevel, theLevelGoesWhereTheKeyIsAndLeavesTheScreenItWasOn) {
    Fmain->Show();
    Form2->Show();
    // No window of the game is active on the offscreen platform here: the
    // screen that took the key shows it.
    QApplication::setActiveWindow(nullptr);
    press(*Fmain, Qt::Key_Minus);
    EXPECT_EQ(app().sound().levelShownOn(), Fmain);
    press(*Form2, Qt::Key_Minus);
    EXPECT_EQ(app().sound().levelShownOn(), Form2);
    // Only one screen carries the notice at a time; moving it clears the old one.
    EXPECT_EQ(viewOf(*Fmain).notice(), "");
    EXPECT_EQ(viewOf(*Form2).notice(), "Громкость: 8");
    // The screen in front, whichever took the key.
    QApplication::setActiveWindow(viewOf(*Fmain).window());
    press(*Form2, Qt::Key_Minus);
    EXPECT_EQ(app().sound().levelShownOn(), Fmain);
    EXPECT_EQ(viewOf(*Form2).notice(), "");
    EXPECT_EQ(viewOf(*Fmain).notice(), "Громкость: 7");
}

// The chooser stands over the middle of its race, where the level is drawn:
// while it is shown it is in front of the race, active or not.
TEST_F(SoundLevel, theLevelShowsOnTheChooserStandingOverTheRace) {
    Form2->Show();
    Form5->Show();
    // The cast gives all three entries the same type, without which the list's type can't be
    // deduced.
    for (QWidget* active :
         {static_cast<QWidget*>(nullptr), viewOf(*Form2).window(), viewOf(*Form5).window()}) {
        QApplication::setActiveWindow(active);
        press(*Form2, Qt::Key_Minus);
        EXPECT_EQ(app().sound().levelShownOn(), Form5);
        EXPECT_EQ(viewOf(*Form2).notice(), "");
    }
    // With the chooser hidden the same key on the race shows the level on the race again.
    Form5->Hide();
    press(*Form2, Qt::Key_Minus);
    EXPECT_EQ(app().sound().levelShownOn(), Form2);
    EXPECT_EQ(viewOf(*Form5).notice(), "");
}

// Both pictures hold the notice: the clock does not move between them, so it can't expire.
TEST_F(SoundLevel, aZoomedScreenShowsTheLevelAsTheZoomOneScreenEveryPixelABlock) {
    Form2->Show();
    QWidget* window = viewOf(*Form2).window();
    press(*Form2, Qt::Key_Minus);
    const QImage one = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    app().view().setZoom(2);
    // Lets Qt handle the events the zoom change queued before the window is drawn again.
    QCoreApplication::processEvents();
    const QImage two = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Fatal on a mismatch, because the loop below reads the small picture at half of each
    // coordinate and must stay inside it.
    ASSERT_EQ(two.size(), one.size() * 2);
    int differing = 0;
    for (int y = 0; y < two.height(); ++y) {
        for (int x = 0; x < two.width(); ++x) {
            // Pixels 0 and 1 of the large picture both map to pixel 0 of the small one, so each
            // small pixel is checked against a block of two by two.
            differing += two.pixel(x, y) == one.pixel(x / 2, y / 2) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
    app().view().setZoom(1);
}

TEST_F(SoundLevel, theLevelIsRememberedAcrossARunAndABrokenFileIsIgnored) {
    press(*Form4, Qt::Key_Minus);
    press(*Form4, Qt::Key_Minus);
    press(*Form4, Qt::Key_Minus);
    press(*Form4, Qt::Key_M);
    // Read while the program is still running, so the level has to be saved by the key and not at
    // exit.
    EXPECT_EQ(loadSettings().volume, 7);
    EXPECT_TRUE(loadSettings().mute);
    restart();
    EXPECT_EQ(app().sound().volume(), 7);
    EXPECT_TRUE(app().sound().muted());
    EXPECT_EQ(gain(), 0.0f);
    press(*Form4, Qt::Key_M);
    restart();
    EXPECT_FALSE(app().sound().muted());
    EXPECT_FLOAT_EQ(gain(), platform::SoundLevel::gainFor(7));
    // Nothing shown at start: the level appears only for a key.
    EXPECT_EQ(app().sound().levelShownOn(), nullptr);

    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // restart. The volume line is readable, yet 10 is expected and not 3: one bad line discards
    // the whole file.
    std::ofstream(settingsFile().path(), std::ios::trunc) << "volume 3\nmute one\n";
    restart();
    EXPECT_EQ(app().sound().volume(), 10);
    EXPECT_FALSE(app().sound().muted());
    EXPECT_EQ(gain(), 1.0f);
}

// What the speaker hears of the race's tune, over the same stretch of it.
float tuneRms(Program& p) {
    // Starts from the beginning each time, so that two measurements compare the same notes.
    Form2->MediaPlayer1.Rewind();
    Form2->MediaPlayer1.Play();
    // Drops what the speaker gathered earlier, leaving only the next three seconds in the result.
    p.speaker->takeRms();
    p.advance(3000);
    const float rms = p.speaker->takeRms();
    Form2->MediaPlayer1.Stop();
    p.advance(200);
    return rms;
}

TEST_F(SoundLevel, theTuneAlreadyPlayingIsHeardQuieterAndMuteSilencesIt) {
    program->goTo(Place::Menu); // the intro's own sounds stay unplayed
    advance(500);               // the SoundFont is in
    const float full = tuneRms(*program);
    // Guards the ratio below: a silent tune would make it meaningless.
    ASSERT_GT(full, 0.01f);
    for (int i = 0; i < 5; ++i) {
        press(*Fmain, Qt::Key_Minus);
    }
    // Five steps of 4 dB are a tenth.
    EXPECT_NEAR(tuneRms(*program) / full, 0.1, 0.02);

    Form2->MediaPlayer1.Play();
    advance(500);
    // Proves the tune is sounding first, so the silence after M can only come from the mute.
    ASSERT_GT(program->speaker->takePeak(), 0.0f);
    press(*Fmain, Qt::Key_M);
    advance(500);
    program->speaker->takePeak(); // one device buffer may have gone before
    advance(500);
    EXPECT_EQ(program->speaker->takePeak(), 0.0f);
    EXPECT_TRUE(Form2->MediaPlayer1.Playing()) << "muted, the tune goes on";
    // Play() is not called again; the sound comes back because the piece kept running under the
    // mute.
    press(*Fmain, Qt::Key_M);
    advance(500);
    EXPECT_GT(program->speaker->takePeak(), 0.0f);
}

} // namespace
