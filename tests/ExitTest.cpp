// SPDX-License-Identifier: GPL-3.0-or-later
// How the program ends: every "Exit" and "Выход" whatever is on screen, and
// the last visible screen closed by the window system. The event loop runs
// for real here, since a refused quit is only seen there.

#include "Harness.h"

#include "game/Unit2.h"
#include "game/Unit3.h"
#include "game/Unit5.h"
#include "game/Unit6.h"
#include "platform/view/FormView.h"
#include "screens/Unit1.h"
#include "screens/Unit4.h"
#include "screens/Unit7.h"
#include "screens/Unit8.h"
#include "screens/Unit9.h"

#include <QCoreApplication>
#include <QWidget>

#include <functional>
#include <span>
#include <string>
#include <vector>

using namespace platform;

namespace {

// The window system's close, as a title-bar button or Alt+F4 sends it.
void closeWindow(TForm& form) {
    // QWidget::close sends a close event first, so the view gets its chance to refuse or hide
    // before anything ends. Setting `Visible` on the form would skip that path.
    viewOf(form).window()->close();
}

// Asks the toolkit's window rather than the form's own `Visible`, so a test can tell when the two
// disagree.
bool windowShown(TForm& form) {
    return viewOf(form).window()->isVisible();
}

// These are compared with the forms' captions letter for letter. The race and the arcade differ
// only in hyphens against spaces, and both choosers carry kChooser, so with both open that caption
// is listed twice.
const std::string kMenu = "Z-VORTAN 99 - Главное меню";
const std::string kRace = "Z-VORTAN-99";
const std::string kArcade = "Z VORTAN 99";
const std::string kChooser = "Выбор того, на чем ездить собираешься";

// Case arrangements that only go somewhere.
template <Place place> void at(Program& p) {
    // As a template it gives a plain function pointer for each place, which is what
    // `Case::arrange` takes.
    p.goTo(place);
}

using Shown = std::vector<std::string>;

class Ending : public ProgramTest {
protected:
    // The order is that of the program's list of forms, not of stacking or of showing, so expected
    // lists must follow it.
    Shown shown() const { return program.visibleScreens(); }
};

// One fresh program per case, its own event loop run.
struct Case {
    const char* what;
    void (*arrange)(Program&);
    // A function, not a pointer, because the tables are built before their Program exists: the
    // form has to be looked up once that case's screens have been created.
    TForm* (*target)();
    // The captions to compare with. The exit test compares them before acting, the hide-only test
    // after the loop has returned. It is null where a test takes its list from the target's
    // caption instead.
    Shown (*before)();
};

// Each case in a fresh program: the screens arranged and `act` done to the
// case's screen inside the event loop; `verdict` once the loop has returned.
void runCases(std::span<const Case> cases, const std::function<void(Program&, const Case&)>& act,
              const std::function<void(Program&, const Case&, int status)>& verdict) {
    // The Program is destroyed at the end of each turn, so no screen state reaches the next case.
    // A failed ASSERT_TRUE returns from this function and leaves the remaining cases unrun.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        ASSERT_TRUE(p.started());
        const int status = p.loop([&] {
            c.arrange(p);
            act(p, c);
        });
        // Called while `p` is still alive, since the verdicts read its forms and flags.
        verdict(p, c, status);
    }
}

// Both are needed: the status shows that the loop was left by the program and not by the harness's
// kStillRunning, and the flag shows that the program itself knows it has ended.
void endedWithStatusZero(Program& p, const Case&, int status) {
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(p.app->screens().Terminated());
}

TEST(RunEnds, everyExitEndsTheRunWithStatusZeroWhateverScreensAreShowing) {
    const Case cases[] = {
        {"the arcade's Exit with its chooser open", at<Place::ArcadeChooser>,
         []() -> TForm* { return Form3; },
         [] {
             return Shown{kArcade, kChooser};
         }},
        {"the race's Exit with its chooser open", at<Place::RaceChooser>,
         []() -> TForm* { return Form2; },
         [] {
             return Shown{kRace, kChooser};
         }},
        {"Выход with the race's chooser left open behind the menu",
         [](Program& p) {
             p.goTo(Place::RaceChooser);
             p.click(Form2->SpeedButton1);
         },
         []() -> TForm* { return Fmain; },
         [] {
             return Shown{kMenu, kChooser};
         }},
        {"Выход with both choosers left open",
         [](Program& p) {
             // Form5 stays open when the race goes back to the menu, then Form6 stays open when
             // the arcade does the same. The menu is left with two choosers showing, hence
             // kChooser twice.
             p.goTo(Place::RaceChooser);
             p.click(Form2->SpeedButton1);
             p.click(Fmain->Button1);
             p.click(Form3->SpeedButton3);
         },
         []() -> TForm* { return Fmain; },
         [] {
             return Shown{kMenu, kChooser, kChooser};
         }},
        {"the race's Exit with the arcade's chooser open too",
         [](Program& p) {
             p.goTo(Place::ArcadeChooser);
             p.click(Form3->SpeedButton3);
             p.click(Fmain->Button2);
         },
         []() -> TForm* { return Form2; },
         [] {
             return Shown{kRace, kChooser, kChooser};
         }},
        {"Выход alone", at<Place::Menu>, []() -> TForm* { return Fmain; },
         [] { return Shown{kMenu}; }},
    };
    runCases(
        cases,
        [](Program& p, const Case& c) {
            // Checked inside the loop, before the click, so a case whose arrangement went wrong is
            // not mistaken for one that passed.
            EXPECT_EQ(p.visibleScreens(), c.before());
            TForm* screen = c.target();
            // The exit buttons are not numbered alike: SpeedButton3 on Form2 but SpeedButton1 on
            // Form3, which takes whatever is neither Fmain nor Form2. The casts give the branches
            // one common type, so the result refers to the button itself.
            Control& exit = screen == Fmain   ? static_cast<Control&>(Fmain->Button3)
                            : screen == Form2 ? static_cast<Control&>(Form2->SpeedButton3)
                                              : static_cast<Control&>(Form3->SpeedButton1);
            p.click(exit);
        },
        endedWithStatusZero);
}

TEST(RunEnds, closingTheLastVisibleScreenThroughTheWindowSystemEndsTheRun) {
    const Case cases[] = {
        {"the intro", at<Place::Intro>, []() -> TForm* { return Form4; }, nullptr},
        {"the menu", at<Place::Menu>, []() -> TForm* { return Fmain; }, nullptr},
        {"help", at<Place::Help>, []() -> TForm* { return Form9; }, nullptr},
        {"about", at<Place::About>, []() -> TForm* { return Form8; }, nullptr},
        {"the race, its vehicle chosen, a game running", at<Place::RaceGoing>,
         []() -> TForm* { return Form2; }, nullptr},
        {"the arcade, its vehicle chosen",
         [](Program& p) {
             p.goTo(Place::ArcadeChooser);
             p.click(Form6->Shap2);
         },
         []() -> TForm* { return Form3; }, nullptr},
        {"the victory screen",
         [](Program& p) {
             // At each step something stays visible: Form2 covers the hiding of Form5, and Form7
             // shows before Form2 hides. These calls run outside dispatch(), so they do not rely
             // on a gap being allowed within one handler.
             p.goTo(Place::RaceChooser);
             Form5->Hide();
             Form7->Show();
             Form2->Hide();
         },
         []() -> TForm* { return Form7; }, nullptr},
    };
    runCases(
        cases,
        [](Program& p, const Case& c) {
            // Proves that the target is the only screen showing; with another one left open the
            // close would merely hide it.
            EXPECT_EQ(p.visibleScreens(), Shown{c.target()->Caption});
            closeWindow(*c.target());
        },
        endedWithStatusZero);
}

TEST(RunEnds, closingAScreenWhileAnotherShowsOnlyHidesIt) {
    const Case cases[] = {
        {"the race's chooser over the race", at<Place::RaceChooser>,
         []() -> TForm* { return Form5; }, [] { return Shown{kRace}; }},
        {"the race under its chooser", at<Place::RaceChooser>, []() -> TForm* { return Form2; },
         [] { return Shown{kChooser}; }},
        {"the menu with a chooser left open",
         [](Program& p) {
             p.goTo(Place::ArcadeChooser);
             p.click(Form3->SpeedButton3);
         },
         []() -> TForm* { return Fmain; }, [] { return Shown{kChooser}; }},
    };
    runCases(
        cases, [](Program&, const Case& c) { closeWindow(*c.target()); },
        [](Program& p, const Case& c, int status) {
            // The loop was left through the harness's own queued exit, so nothing in the program
            // had asked for an end.
            EXPECT_EQ(status, Program::kStillRunning);
            EXPECT_FALSE(p.app->screens().Terminated());
            EXPECT_EQ(p.visibleScreens(), c.before());
            EXPECT_FALSE(windowShown(*c.target()));
        });
}

// Inside one handler a screen may hide before the next shows: the arcade's
// "Main menu" hides the arcade first.
TEST_F(Ending, aScreenHiddenBeforeTheNextShowsInOneHandlerEndsNothing) {
    goTo(Place::ArcadeChooser);
    // The pick closes the chooser and leaves the arcade alone. Without that, the chooser would
    // still be showing when the arcade hides and the gap would never arise.
    click(Form6->Image1);
    ASSERT_EQ(shown(), Shown{kArcade});
    click(Form3->SpeedButton3);
    EXPECT_EQ(shown(), Shown{kMenu});
    EXPECT_FALSE(program.app->screens().Terminated());
}

TEST_F(Ending, aChooserLeftAloneEndsTheRunWhenAVehicleIsPicked) {
    goTo(Place::RaceChooser);
    closeWindow(*Form2);
    ASSERT_EQ(shown(), Shown{kChooser});
    ASSERT_FALSE(program.app->screens().Terminated());
    // The pick hides Form5 while Form2 is already closed, which leaves no screen at all.
    click(Form5->Shap2);
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(program.app->screens().Terminated());
}

// A failed pick puts up a box while the hidden race's ticks go on: the
// chooser stays, and nothing ends until a pick succeeds.
TEST(RunEnds, aReportBoxOverTheLastScreenEndsNothing) {
    // Declared before the Program so that the folder outlives it.
    DataFolder data;
    data.remove("graphics/car1a.bmp");
    Program p(data.path());
    ASSERT_TRUE(p.started());
    p.goTo(Place::RaceChooser);
    // Starts the game with the chooser still open, so that the race goes on ticking once its
    // window is closed.
    p.click(Form2->SpeedButton2);
    closeWindow(*Form2);
    const int top = Form2->Shape5.Top;
    // The clock is moved from inside the report, so the ticks fall while the pick's handler is
    // still waiting on the box.
    p.reporter.whileShown = [&] {
        p.advance(400);
        EXPECT_FALSE(p.app->screens().Terminated());
    };
    p.click(Form5->Image1);
    ASSERT_EQ(p.reporter.errors.size(), 1u);
    EXPECT_GT(Form2->Shape5.Top, top) << "the race ticked under the box";
    EXPECT_EQ(p.visibleScreens(), Shown{kChooser});
    EXPECT_FALSE(p.app->screens().Terminated());
    // Ticks that run under the box must not count as a handler started inside another.
    EXPECT_EQ(p.app->dispatcher().reentries(), 0);

    // This pick does not need the removed picture, so it succeeds, hides the chooser and leaves
    // nothing visible.
    p.click(Form5->Image2);
    EXPECT_TRUE(p.app->screens().Terminated());
}

TEST_F(Ending, nothingRunsOnceTheEndIsAsked) {
    goTo(Place::RaceChooser);
    click(Form5->Image1);
    click(Form2->SpeedButton2);
    // Taken before the exit click with no time passing in between, so a later difference could
    // only come from a tick after the end.
    const int top = Form2->Shape5.Top;
    click(Form2->SpeedButton3);
    ASSERT_TRUE(program.app->screens().Terminated());
    advance(400);
    // Normally this brings up the menu and hides the race; Form2 staying visible shows that the
    // handler was not run.
    click(Form2->SpeedButton1);
    EXPECT_EQ(Form2->Shape5.Top, top);
    EXPECT_TRUE(Form2->Visible);
}

TEST_F(Ending, aHandlerStartedInsideAnotherIsCountedButAScreensOwnShowIsNot) {
    goTo(Place::Menu);
    click(Fmain->Button1); // shows the arcade and its chooser from one click
    EXPECT_EQ(program.app->dispatcher().reentries(), 0);
    // The inner dispatch starts while the outer one is still running, which makes exactly one
    // re-entry.
    program.app->dispatcher().dispatch([&] { program.app->dispatcher().dispatch([] {}); });
    EXPECT_EQ(program.app->dispatcher().reentries(), 1);
}

} // namespace
