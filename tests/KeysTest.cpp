// SPDX-License-Identifier: GPL-3.0-or-later
// The keys of each screen: each does what a click on that screen does, once
// per press. Pressed on the screen's window, so they pass the window's own
// keys and the key map as the player's do.

#include "Harness.h"

#include "game/Unit2.h"
#include "game/Unit3.h"
#include "game/Unit5.h"
#include "game/Unit6.h"
#include "platform/view/FormView.h"
#include "screens/Unit1.h"
#include "screens/Unit4.h"
#include "screens/Unit8.h"
#include "screens/Unit9.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Drives each screen by keyboard and checks that a key has the same outcome as the matching click.
// A table gives, for each case, how to reach a screen, the keys to press in order and the state
// expected afterwards, and one parameterised test runs them all. Separate tests cover auto-repeat,
// the chooser's selection card, and keys sent through Qt to a focused widget instead of to the
// form. Screens are global forms, so a case has to bring its screen up before any key is pressed.
struct KeyCase {
    const char* name;
    // Brings the screen up as a player would have it.
    std::function<void(Program&)> before;
    // Called anew for each key, when the forms exist; the table itself is built during static
    // initialisation.
    std::function<TForm&()> screen;
    std::vector<Qt::Key> keys;
    std::function<void(Program&)> expect;
};

// Compares the whole list of visible screens, so a screen left open beside the menu fails too. Its
// signature fits KeyCase::expect, and some rows name it directly.
void showsOnlyTheMenu(Program& p) {
    EXPECT_TRUE(Fmain->Visible);
    EXPECT_EQ(p.visibleScreens(), std::vector<std::string>{"Z-VORTAN 99 - Главное меню"});
}

// Shared by race and arcade, which pass their own form, message label and timer. A started game
// shows its message and has its timer running.
void aGameStarted(TForm& mode, Label& message, Timer& tick) {
    EXPECT_TRUE(mode.Visible);
    EXPECT_EQ(message.Caption, "GO!!!");
    EXPECT_TRUE(tick.Enabled);
}

// The player's vehicle after a pick, by the file's picture size.
void picked(Image& player, int width, TForm& chooser) {
    // The width tells which vehicle was taken: 21 for the motorcycle, 33 for the car, 57 for the
    // monster truck. The left edge is 152 for all three.
    EXPECT_EQ(player.Width, width);
    EXPECT_EQ(player.Left, 152);
    EXPECT_FALSE(chooser.Visible);
}

// Selection in a chooser starts on the car and stops at the end of the row. In
// arcadeChooserStopsAtEitherEnd the first Left reaches the motorcycle, two more stay there, Right
// returns to the car and Enter picks width 33. If the row wrapped round, the same keys would end
// on the truck, width 57.
const KeyCase kCases[] = {
    {"introEnter",
     [](Program& p) { p.goTo(Place::Intro); },
     []() -> TForm& { return *Form4; },
     {Qt::Key_Return},
     [](Program& p) {
         showsOnlyTheMenu(p);
         EXPECT_FALSE(Form4->Timer1.Enabled);
     }},
    {"introSpace",
     [](Program& p) { p.goTo(Place::Intro); },
     []() -> TForm& { return *Form4; },
     {Qt::Key_Space},
     showsOnlyTheMenu},
    {"introEscape",
     [](Program& p) { p.goTo(Place::Intro); },
     []() -> TForm& { return *Form4; },
     {Qt::Key_Escape},
     showsOnlyTheMenu},
    {"raceEnter",
     [](Program& p) { p.goTo(Place::Race); },
     []() -> TForm& { return *Form2; },
     {Qt::Key_Return},
     [](Program&) {
         aGameStarted(*Form2, Form2->Label3, Form2->Timer1);
         // The race runs a second timer that must start with the game; the arcade rows check just
         // Timer1.
         EXPECT_TRUE(Form2->Timer3.Enabled);
     }},
    {"raceF2",
     [](Program& p) { p.goTo(Place::Race); },
     []() -> TForm& { return *Form2; },
     {Qt::Key_F2},
     [](Program&) { aGameStarted(*Form2, Form2->Label3, Form2->Timer1); }},
    {"raceEscape",
     [](Program& p) { p.goTo(Place::RaceGoing); },
     []() -> TForm& { return *Form2; },
     {Qt::Key_Escape},
     [](Program& p) {
         showsOnlyTheMenu(p);
         EXPECT_FALSE(Form2->MediaPlayer1.Playing());
         // A game left through "Main menu" goes on behind it.
         EXPECT_TRUE(Form2->Timer1.Enabled);
     }},
    {"arcadeEnter",
     [](Program& p) { p.goTo(Place::Arcade); },
     []() -> TForm& { return *Form3; },
     {Qt::Key_Return},
     [](Program&) { aGameStarted(*Form3, Form3->Label3, Form3->Timer1); }},
    {"arcadeF2",
     [](Program& p) { p.goTo(Place::Arcade); },
     []() -> TForm& { return *Form3; },
     {Qt::Key_F2},
     [](Program&) { aGameStarted(*Form3, Form3->Label3, Form3->Timer1); }},
    {"arcadeEscape",
     [](Program& p) { p.goTo(Place::ArcadeGoing); },
     []() -> TForm& { return *Form3; },
     {Qt::Key_Escape},
     [](Program& p) {
         showsOnlyTheMenu(p);
         EXPECT_FALSE(Form3->MediaPlayer1.Playing());
         EXPECT_TRUE(Form3->Timer1.Enabled);
     }},
    {"helpEscape",
     [](Program& p) { p.goTo(Place::Help); },
     []() -> TForm& { return *Form9; },
     {Qt::Key_Escape},
     showsOnlyTheMenu},
    {"aboutEscape",
     [](Program& p) { p.goTo(Place::About); },
     []() -> TForm& { return *Form8; },
     {Qt::Key_Escape},
     showsOnlyTheMenu},
    // The pictures stand motorcycle, car, monster truck; the card starts on the car.
    {"raceChooserEnterPicksTheCar",
     [](Program& p) { p.goTo(Place::RaceChooser); },
     []() -> TForm& { return *Form5; },
     {Qt::Key_Return},
     [](Program&) { picked(Form2->Shape3, 33, *Form5); }},
    {"raceChooserLeftSpacePicksTheMotorcycle",
     [](Program& p) { p.goTo(Place::RaceChooser); },
     []() -> TForm& { return *Form5; },
     {Qt::Key_Left, Qt::Key_Space},
     [](Program&) { picked(Form2->Shape3, 21, *Form5); }},
    {"arcadeChooserRightEnterPicksTheTruck",
     [](Program& p) { p.goTo(Place::ArcadeChooser); },
     []() -> TForm& { return *Form6; },
     {Qt::Key_Right, Qt::Key_Return},
     [](Program&) { picked(Form3->Shape3, 57, *Form6); }},
    {"arcadeChooserStopsAtEitherEnd",
     [](Program& p) { p.goTo(Place::ArcadeChooser); },
     []() -> TForm& { return *Form6; },
     {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Right, Qt::Key_Return},
     [](Program&) { picked(Form3->Shape3, 33, *Form6); }},
    {"raceChooserEscapeClosesItWithoutAChoice",
     [](Program& p) { p.goTo(Place::RaceChooser); },
     []() -> TForm& { return *Form5; },
     {Qt::Key_Right, Qt::Key_Escape},
     [](Program& p) {
         EXPECT_FALSE(Form5->Visible);
         // Right moved the selection before Escape, yet no picture may reach the player's vehicle:
         // moving is not choosing.
         EXPECT_EQ(Form2->Shape3.Picture.bitmap(), nullptr);
         // The race's own title, which differs from the menu's: closing the chooser leaves the
         // race in front, not the menu.
         EXPECT_EQ(p.visibleScreens(), std::vector<std::string>{"Z-VORTAN-99"});
     }},
    {"arcadeChooserHasNoCloseSoEscapeDoesNothing",
     [](Program& p) { p.goTo(Place::ArcadeChooser); },
     []() -> TForm& { return *Form6; },
     {Qt::Key_Escape},
     [](Program&) {
         EXPECT_TRUE(Form6->Visible);
         EXPECT_EQ(Form3->Shape3.Picture.bitmap(), nullptr);
     }},
};

class ScreenKeys : public ProgramTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ScreenKeys, doWhatAClickOnThatScreenDoes) {
    const KeyCase& c = GetParam();
    c.before(program);
    for (Qt::Key k : c.keys) {
        press(c.screen(), k);
    }
    c.expect(program);
    // Catches an error reported along the way even when the screen ended in the expected state.
    EXPECT_TRUE(program.reporter.errors.empty());
}

// The row's name becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenKeys, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class Keys : public ProgramTest {};

TEST_F(Keys, aHeldDownKeyActsOnceButSteeringStillRepeats) {
    goTo(Place::Race);
    press(*Form2, Qt::Key_Return);
    advance(400);
    // Recorded once the race has moved on, so that a restart would put Shape5 somewhere else.
    const int top = Form2->Shape5.Top;
    // Enter held down: its repeats would start the race anew.
    press(*Form2, Qt::Key_Return, Qt::NoModifier, true);
    EXPECT_EQ(Form2->Shape5.Top, top);
    press(*Form2, Qt::Key_Left, Qt::NoModifier, true);
    press(*Form2, Qt::Key_Left, Qt::NoModifier, true);
    // Both Left presses are marked as repeats, so the vehicle would not have moved if steering
    // also acted once per press. 132 is 20 less than the 152 that picked expects after a choice.
    EXPECT_EQ(Form2->Shape3.Left, 132);
}

TEST_F(Keys, theChoosersCardShowsOnlyOnceAKeyIsUsedAndEachShowingStartsOnTheCar) {
    goTo(Place::RaceChooser);
    Image& card = Form5->Selection;
    EXPECT_FALSE(card.Visible);

    press(*Form5, Qt::Key_Right);
    EXPECT_TRUE(card.Visible);
    // Round the monster truck, below it in drawing order so clicks reach it.
    EXPECT_EQ(card.Left, Form5->Image2.Left - 5);
    // The card reaches 5 beyond the picture on each side, so its width and height grow by 10. A
    // picture at 100 and 60 wide gets a card from 95, 70 wide, ending at 165.
    EXPECT_EQ(card.Top, Form5->Image2.Top - 5);
    EXPECT_EQ(card.Width, Form5->Image2.Width + 10);
    EXPECT_EQ(card.Height, Form5->Image2.Height + 10);
    const auto& order = Form5->components();
    // Earlier in the list means drawn lower. If the card were missing from the list, find would
    // return the end and the check would fail.
    EXPECT_LT(std::find(order.begin(), order.end(), &card),
              std::find(order.begin(), order.end(), &Form5->Image2));

    // A click still picks what it is on, whatever the card stands on.
    click(Form5->Shap2);
    // The selection stood on the truck, but the click was on the motorcycle, and that is what
    // counts: width 21.
    EXPECT_EQ(Form2->Shape3.Width, 21);
    click(Form2->SpeedButton1);
    click(Fmain->Button2);
    // The chooser was reached again through the menu, and the card from the previous showing must
    // be hidden until a key is used.
    EXPECT_FALSE(card.Visible);
    press(*Form5, Qt::Key_Left);
    // One Left lands on the motorcycle only when the selection starts on the car. Had it stayed on
    // the truck from the last showing, the card would now be round the car.
    EXPECT_EQ(card.Left, Form5->Shap2.Left - 5);
}

// Through the toolkit: the focused widget has the key first. A push button
// takes Enter itself; Escape goes past the text box and the button to the screen.
TEST_F(Keys, aKeyReachesTheScreenPastItsWidgetsAndDoesOneThing) {
    goTo(Place::Help);
    QWidget* memo = viewOf(*Form9).widgetFor(Form9->Memo1);
    QWidget* back = viewOf(*Form9).widgetFor(Form9->Button1);
    // Sent to the text box itself, as if it had the focus; the key must travel up from there to
    // the screen.
    QTest::keyClick(memo, Qt::Key_Escape);
    EXPECT_FALSE(Form9->Visible);
    EXPECT_TRUE(Fmain->Visible);

    click(Fmain->Button5);
    QTest::keyClick(viewOf(*Form8).widgetFor(Form8->Button1), Qt::Key_Escape);
    EXPECT_FALSE(Form8->Visible);

    click(Fmain->Button4);
    int backs = 0;
    // Counts activations, since Enter could act twice: once through the button's own handling and
    // once through the screen's key map. The cast is unchecked and relies on Button1 being shown
    // as a QPushButton.
    QObject::connect(static_cast<QPushButton*>(back), &QPushButton::clicked, [&backs] { ++backs; });
    QTest::keyClick(back, Qt::Key_Return);
    EXPECT_EQ(backs, 1);
    EXPECT_TRUE(Fmain->Visible);

    // The race's window: a held Enter's repeats come marked as such.
    click(Fmain->Button2);
    click(Form5->Image1);
    QWidget* race = viewOf(*Form2).window();
    QTest::keyClick(race, Qt::Key_Return);
    EXPECT_TRUE(Form2->Timer1.Enabled);
    advance(400);
    const int top = Form2->Shape5.Top;
    // Built by hand because QTest::keyClick sends a fresh press and release; the final true marks
    // this one as an auto-repeat.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(race, &repeat);
    EXPECT_EQ(Form2->Shape5.Top, top);
    QTest::keyClick(race, Qt::Key_P);
    EXPECT_TRUE(Form2->PauseLabel.Visible);
    QTest::keyClick(race, Qt::Key_Pause);
    // P and Pause work the same switch: one paused the race and the other resumes it.
    EXPECT_FALSE(Form2->PauseLabel.Visible);
    // P's key under a Russian layout.
    for (const bool held : {true, false}) {
        // Under a Cyrillic layout Qt gives the letter's own Unicode value as the key code, not
        // Qt::Key_P, so the key map has to know this letter too. The first pass pauses the race
        // and the second resumes it.
        QKeyEvent ze(QEvent::KeyPress, u'З', Qt::NoModifier, QStringLiteral(u"з"));
        QApplication::sendEvent(race, &ze);
        EXPECT_EQ(Form2->PauseLabel.Visible, held);
    }
    QTest::keyClick(race, Qt::Key_Escape);
    EXPECT_TRUE(Fmain->Visible);
    EXPECT_FALSE(Form2->Visible);
}

} // namespace
