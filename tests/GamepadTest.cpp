// SPDX-License-Identifier: GPL-3.0-or-later
// Gamepads, through SDL's own virtual pads: the library's real mapping path
// from a device's buttons to a controller's, with no hardware.

#include "Harness.h"
#include "VirtualPad.h"

#include "game/Unit2.h"
#include "game/Unit5.h"
#include "platform/input/Gamepads.h"
#include "platform/view/FormView.h"
#include "screens/Unit1.h"
#include "screens/Unit4.h"

#include <QApplication>
#include <QWidget>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Runs the job at once on the calling thread. Given for both of the pads' job hooks, it lets SetUp
// check ready() straight after start(), with no thread to wait for.
void now(Gamepads::Job job) {
    job();
}

// The program with its pads set up as after the first frame, SDL's set-up
// and its answer run in place.
class Pads : public ProgramTest {
public:
    using ProgramTest::goTo;

protected:
    // A failed ASSERT here keeps the test body from running, so no test goes on without virtual
    // pads or with SDL not ready.
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_TRUE(VirtualPads::get().attach) << "SDL without virtual pads";
        pads.start();
        ASSERT_TRUE(pads.ready());
    }

    // A pad comes, and the watch on /dev/input tells of it.
    void plugIn(VirtualPad& pad) {
        // The pad is attached by its constructor; what remains is to announce it and let one
        // reading pass, in which it is opened.
        ASSERT_TRUE(pad.plugged());
        pads.devicesChanged();
        advance(Gamepads::kReadMs);
    }

    // Down and up again, each seen by one reading.
    void tap(VirtualPad& pad, SDL_GameControllerButton b) {
        // The clock must move between down and up: if both came before the same reading, the press
        // could go unseen.
        pad.button(b, true);
        advance(Gamepads::kReadMs);
        pad.button(b, false);
        advance(Gamepads::kReadMs);
    }

    // As a member of the derived class it is built after `program` and destroyed before it, which
    // it needs because it works with that program's clock and keyboard.
    Gamepads pads{program.app->clock(), program.app->screens().keyboard(), now, now};
};

std::vector<std::string> onlyTheMenu() {
    return {"Z-VORTAN 99 - Главное меню"};
}

// One row of the table: `before` brings up the screen with no pad attached yet, `play` works the
// pad, and `expect` looks at the result while the pad is still plugged in.
struct PadCase {
    const char* name;
    std::function<void(Pads&)> before;
    // Here `tap` takes SDL_CONTROLLER_BUTTON_INVALID to mean no button, just one reading, which is
    // how a stick position gets noticed.
    std::function<void(VirtualPad&, std::function<void(SDL_GameControllerButton)> tap)> play;
    std::function<void(Program&)> expect;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PadCase. Without it a failure would print the raw bytes of the row.
void PrintTo(const PadCase& c, std::ostream* os) {
    *os << c.name;
}

class PadInputs : public Pads, public ::testing::WithParamInterface<PadCase> {};

const PadCase kPadCases[] = {
    {"introAIsEnter", [](Pads&) {}, [](VirtualPad&, auto tap) { tap(SDL_CONTROLLER_BUTTON_A); },
     [](Program& p) { EXPECT_EQ(p.visibleScreens(), onlyTheMenu()); }},
    {"introBIsEscape", [](Pads&) {}, [](VirtualPad&, auto tap) { tap(SDL_CONTROLLER_BUTTON_B); },
     [](Program& p) { EXPECT_EQ(p.visibleScreens(), onlyTheMenu()); }},
    {"chooserDpadRightMovesTheCardAndAPicksTheTruck", [](Pads& t) { t.goTo(Place::RaceChooser); },
     [](VirtualPad&, auto tap) {
         tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
         EXPECT_TRUE(Form5->Selection.Visible);
         tap(SDL_CONTROLLER_BUTTON_A);
     },
     [](Program&) {
         EXPECT_FALSE(Form5->Visible);
         // The width tells which vehicle was picked: 57 after a step to the right, 21 after one to
         // the left.
         EXPECT_EQ(Form2->Shape3.Width, 57);
     }},
    {"chooserStickLeftPicksTheMotorcycle", [](Pads& t) { t.goTo(Place::RaceChooser); },
     [](VirtualPad& pad, auto tap) {
         // The far left end of the axis. The reading that follows must come before the stick is
         // centred again, or the push would never be seen.
         pad.stick(-32768, 0);
         tap(SDL_CONTROLLER_BUTTON_INVALID);
         pad.stick(0, 0);
         tap(SDL_CONTROLLER_BUTTON_A);
     },
     [](Program&) { EXPECT_EQ(Form2->Shape3.Width, 21); }},
    {"raceDpadSteersAndSetsTheSpeed", [](Pads& t) { t.goTo(Place::RaceGoing); },
     [](VirtualPad&, auto tap) {
         // Two steps left and one right leave one step of 10 to the left, 152 - 10 = 142. Two ups
         // and one down likewise leave one up, the same SpeedBonus of 2 that the stick case
         // reaches with a single push.
         tap(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
         tap(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
         tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
         tap(SDL_CONTROLLER_BUTTON_DPAD_UP);
         tap(SDL_CONTROLLER_BUTTON_DPAD_UP);
         tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
     },
     [](Program&) {
         EXPECT_EQ(Form2->Shape3.Left, 152 - 10);
         EXPECT_EQ(Unit2::SpeedBonus, 2);
     }},
    {"raceStickSteersAndSetsTheSpeed", [](Pads& t) { t.goTo(Place::RaceGoing); },
     [](VirtualPad& pad, auto tap) {
         pad.stick(20000, 0);
         tap(SDL_CONTROLLER_BUTTON_INVALID);
         // Lets go of the right and pushes up within one reading; on SDL's vertical axis negative
         // is up.
         pad.stick(0, -20000);
         tap(SDL_CONTROLLER_BUTTON_INVALID);
         pad.stick(0, 0);
         tap(SDL_CONTROLLER_BUTTON_INVALID);
     },
     [](Program&) {
         EXPECT_EQ(Form2->Shape3.Left, 152 + 10);
         EXPECT_EQ(Unit2::SpeedBonus, 2);
     }},
    {"raceBIsMainMenu", [](Pads& t) { t.goTo(Place::RaceGoing); },
     [](VirtualPad&, auto tap) { tap(SDL_CONTROLLER_BUTTON_B); },
     [](Program& p) {
         EXPECT_EQ(p.visibleScreens(), onlyTheMenu());
         // Leaving for the menu hides the race but does not stop its timer.
         EXPECT_TRUE(Form2->Timer1.Enabled);
     }},
    {"raceStartHoldsTheGameAndStartAgainGoesOn", [](Pads& t) { t.goTo(Place::RaceGoing); },
     [](VirtualPad&, auto tap) {
         tap(SDL_CONTROLLER_BUTTON_START);
         EXPECT_TRUE(Form2->PauseLabel.Visible);
         EXPECT_FALSE(Form2->Timer1.Enabled);
         // While the game is held, steering must do nothing, so the car is still at 152.
         tap(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
         EXPECT_EQ(Form2->Shape3.Left, 152);
         tap(SDL_CONTROLLER_BUTTON_START);
     },
     [](Program&) {
         EXPECT_FALSE(Form2->PauseLabel.Visible);
         EXPECT_TRUE(Form2->Timer1.Enabled);
     }},
    {"raceBackShowsTheKeyCardAndHoldsTheGame", [](Pads& t) { t.goTo(Place::RaceGoing); },
     [](VirtualPad&, auto tap) {
         tap(SDL_CONTROLLER_BUTTON_BACK);
         // `play` is given no Program, so the application is reached through the form's services.
         EXPECT_EQ(static_cast<Application&>(Form2->services()).keyCardShownOn(), Form2);
         EXPECT_FALSE(Form2->Timer1.Enabled);
         // With the key card up, B only closes the card. Had it also reached the race, it would
         // have gone to the main menu and Form2 would be hidden.
         tap(SDL_CONTROLLER_BUTTON_B);
     },
     [](Program& p) {
         EXPECT_EQ(p.app->keyCardShownOn(), nullptr);
         EXPECT_TRUE(Form2->Visible);
         EXPECT_TRUE(Form2->Timer1.Enabled);
     }},
    {"raceAIsNewGame", [](Pads& t) { t.goTo(Place::Race); },
     [](VirtualPad&, auto tap) { tap(SDL_CONTROLLER_BUTTON_A); },
     [](Program&) {
         EXPECT_EQ(Form2->Label3.Caption, "GO!!!");
         EXPECT_TRUE(Form2->Timer1.Enabled);
     }},
};

} // namespace

TEST_P(PadInputs, doWhatTheirKeysDoOnTheScreenInFront) {
    // The screen comes first and the pad second, so that the input under test is the pad's first
    // and goes to the screen in front.
    GetParam().before(*this);
    VirtualPad pad;
    plugIn(pad);
    ASSERT_EQ(pads.openPads(), 1);
    GetParam().play(pad, [this, &pad](SDL_GameControllerButton b) {
        if (b == SDL_CONTROLLER_BUTTON_INVALID) {
            advance(Gamepads::kReadMs);
        } else {
            tap(pad, b);
        }
    });
    GetParam().expect(program);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PadInputs, ::testing::ValuesIn(kPadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A held direction steps once, waits the desktop's repeat delay, then
// steps at its repeat rate until let go.
TEST_F(Pads, aHeldDirectionRepeatsLikeAHeldKey) {
    goTo(Place::RaceGoing);
    VirtualPad pad;
    plugIn(pad);
    const PadRepeat repeat = pads.repeat();
    const int start = Form2->Shape3.Left;
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    advance(Gamepads::kReadMs);
    EXPECT_EQ(Form2->Shape3.Left, start + 10);
    // With the reading above, this ends one reading short of the full delay after the press, so
    // there must still be only the first step.
    advance(repeat.delayMs - 2 * Gamepads::kReadMs);
    EXPECT_EQ(Form2->Shape3.Left, start + 10);
    // The time since the press is now the delay, three intervals and one reading. That fits
    // repeats at the delay and after each interval, four at most; three are accepted because steps
    // fall on readings. Hence 40 to 50 pixels from the start.
    advance(2 * Gamepads::kReadMs + 3 * repeat.intervalMs);
    const int held = Form2->Shape3.Left;
    EXPECT_GE(held, start + 10 + 3 * 10);
    EXPECT_LE(held, start + 10 + 4 * 10);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    advance(Gamepads::kReadMs);
    // Read after the reading that sees the release, so a repeat that fell before it is not held
    // against the pad.
    const int released = Form2->Shape3.Left;
    advance(repeat.delayMs + 5 * repeat.intervalMs);
    EXPECT_EQ(Form2->Shape3.Left, released);
}

// Past half way the stick counts; it keeps counting until it comes back
// under a third, so a thumb resting near the line does not flicker.
TEST_F(Pads, theStickCountsWithADeadZoneThatHoldsOnce) {
    goTo(Place::RaceGoing);
    VirtualPad pad;
    plugIn(pad);
    const int start = Form2->Shape3.Left;
    struct Step {
        int x;
        int moved; // steps to the left so far
    };
    // Negative is left. The second to fourth rows keep the direction held over three readings,
    // which must stay shorter than the repeat delay or a repeat would add to `moved`.
    const Step steps[] = {
        {-PadKeys::kStickRelease - 1000, 0}, // inside the dead zone
        {-PadKeys::kStickPress, 1},          // pushed
        {-PadKeys::kStickRelease - 1000, 1}, // eased back, still held
        {-PadKeys::kStickPress, 1},          // pushed again: no new press
        {-PadKeys::kStickRelease + 1000, 1}, // let go
        {-PadKeys::kStickPress, 2},          // a new press
    };
    for (const Step& s : steps) {
        pad.stick(s.x, 0);
        advance(Gamepads::kReadMs);
        EXPECT_EQ(Form2->Shape3.Left, start - 10 * s.moved) << "stick at " << s.x;
    }
}

TEST_F(Pads, withNoPadNothingRunsAndAPlugInIsLookedForOnlyAWhile) {
    EXPECT_FALSE(pads.reading());
    pads.devicesChanged();
    EXPECT_TRUE(pads.reading());
    // The extra reading is the one that finds the time used up and stops the timer.
    advance(Gamepads::kLookMs + Gamepads::kReadMs);
    EXPECT_FALSE(pads.reading());
    EXPECT_EQ(pads.openPads(), 0);
}

TEST_F(Pads, aPadPulledOutIsClosedAndOnePluggedInAgainWorks) {
    {
        VirtualPad pad;
        plugIn(pad);
        EXPECT_EQ(pads.openPads(), 1);
        EXPECT_TRUE(pads.reading());
        // Pulled out while a direction is held: nothing goes on repeating.
        goTo(Place::RaceGoing);
        pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
        advance(Gamepads::kReadMs);
        pad.unplug();
        pads.devicesChanged();
        advance(Gamepads::kReadMs);
        EXPECT_EQ(pads.openPads(), 0);
        // Taken once the pad is closed, so the step made by the press itself is already in it and
        // only a repeat could change it.
        const int left = Form2->Shape3.Left;
        advance(Gamepads::kLookMs + Gamepads::kReadMs);
        EXPECT_EQ(Form2->Shape3.Left, left);
        EXPECT_FALSE(pads.reading());
    }
    VirtualPad again;
    plugIn(again);
    EXPECT_EQ(pads.openPads(), 1);
    const int left = Form2->Shape3.Left;
    tap(again, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    EXPECT_EQ(Form2->Shape3.Left, left + 10);
}

// Two pads: either one plays, and pulling one out leaves the other working.
TEST_F(Pads, twoPadsBothPlay) {
    goTo(Place::RaceGoing);
    VirtualPad first;
    VirtualPad second;
    // Both pads are attached by now, so announcing one makes the same look open both.
    plugIn(first);
    EXPECT_EQ(pads.openPads(), 2);
    const int start = Form2->Shape3.Left;
    tap(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    tap(second, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_EQ(Form2->Shape3.Left, start - 20);
    first.unplug();
    // No devicesChanged() this time: with a pad open the readings go on, and they notice the loss
    // themselves.
    advance(Gamepads::kReadMs);
    EXPECT_EQ(pads.openPads(), 1);
    tap(second, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    EXPECT_EQ(Form2->Shape3.Left, start - 10);
}
