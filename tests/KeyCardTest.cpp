// SPDX-License-Identifier: GPL-3.0-or-later
// The card of every key: F1 on each screen, what closes it, and a game held
// under it apart from the player's own pause.

#include "Harness.h"
#include "NoSettings.h"

#include "game/Unit2.h"
#include "game/Unit3.h"
#include "game/Unit5.h"
#include "game/Unit6.h"
#include "platform/program/private/KeyCard.h"
#include "platform/view/FormView.h"
#include "platform/view/KeyCardView.h"
#include "screens/Unit1.h"
#include "screens/Unit4.h"
#include "screens/Unit7.h"
#include "screens/Unit8.h"
#include "screens/Unit9.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Checks the card of keys that F1 lays over a screen: which texts it lists, how large it is, what
// closes it, and how a running race is held beneath it. Input goes in as key presses on a form or
// as mouse events on a widget, and the application is then asked which form the card stands on.
// One test walks a table of screens; the others begin from a race under way or from the menu.
// Forms are reached through global pointers, so within a test each step starts from the visibility
// and timers the step before it left.
constexpr int kRightOfThePlayer = 115;

class KeyCards : public ProgramTest {
protected:
    Application& app() { return *program.app; }
    // A click as the toolkit delivers it, on a widget at its middle.
    void mouseClick(QWidget& on) {
        // The events go straight to the given widget without a search for what lies under the
        // pointer, so a click can be aimed at a button that the card covers.
        const QPointF at = QRectF(on.rect()).center();
        QMouseEvent down(QEvent::MouseButtonPress, at, on.mapToGlobal(at), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&on, &down);
        // For a release, Qt's set of held buttons no longer includes the one let go, hence
        // NoButton here and LeftButton in the press.
        QMouseEvent up(QEvent::MouseButtonRelease, at, on.mapToGlobal(at), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&on, &up);
    }
    void raceGoing() {
        // Fixes the draws before the race screen comes up: a request with n equal to 6 gets 0, and
        // any other n gets 115. Each run of the race then unfolds alike, which the position checks
        // need.
        program.app->random().setSource([](int n) { return n == 6 ? 0 : kRightOfThePlayer; });
        goTo(Place::Race);
        press(*Form2, Qt::Key_Return);
        // Lets the race get under way, so that tests record a position from a moving game.
        advance(400);
    }

    // As a member of the derived fixture this is constructed after everything in ProgramTest and
    // destroyed before it.
    NoSettings noSettings;
};

// Joins both columns of a card line into one string, so a single search covers key names and
// descriptions alike. The separator keeps a text from matching across the two columns.
std::vector<std::string> keysOn(const std::string& place) {
    std::vector<std::string> keys;
    for (const KeyCardLine& line : keyCardLines(place)) {
        keys.push_back(line.keys.toStdString() + " | " + line.what.toStdString());
    }
    return keys;
}

// Matches part of a line, so "Tab" is found wherever it stands in the keys or the description. An
// empty list gives false.
bool lists(const std::vector<std::string>& lines, const std::string& what) {
    for (const std::string& line : lines) {
        if (line.find(what) != std::string::npos) {
            return true;
        }
    }
    return false;
}

struct Screen {
    const char* name;
    // A function rather than a reference, because the table is built during static initialisation;
    // the global form pointer is read when the test calls it.
    std::function<TForm&()> form;
    std::vector<std::string> shows;    // texts its card has
    std::vector<std::string> notThere; // texts of other screens it lacks
};

// Fragments expected on the card of each screen in kScreens, in addition to that screen's own.
// They are matched as substrings, not whole lines.
const std::vector<std::string> kEverywhere = {
    "F1, Back",          "Ctrl+0",          "F11",       "громче, тише",
    "звук выкл. и вкл.", "крупнее, мельче", "крестовина"};

// The last column tells similar screens apart: the race chooser can be closed without a choice and
// the arcade chooser cannot, and the race has speed keys that the arcade lacks. The fragments are
// Russian, so the rows hold while the card is worded in Russian.
const Screen kScreens[] = {
    {"intro", []() -> TForm& { return *Form4; }, {"сразу в меню", "щелчок"}, {"руль", "Tab"}},
    {"menu",
     []() -> TForm& { return *Fmain; },
     {"Tab", "нажать кнопку в рамке"},
     {"Назад", "руль"}},
    {"help", []() -> TForm& { return *Form9; }, {"Tab", "Назад"}, {"руль"}},
    {"about", []() -> TForm& { return *Form8; }, {"Tab", "Назад"}, {"руль"}},
    {"victory", []() -> TForm& { return *Form7; }, {"Tab"}, {"Назад", "руль"}},
    {"race chooser",
     []() -> TForm& { return *Form5; },
     {"выбрать машину", "закрыть без выбора"},
     {"руль", "Tab"}},
    {"arcade chooser",
     []() -> TForm& { return *Form6; },
     {"выбрать машину"},
     {"закрыть без выбора", "руль"}},
    {"race",
     []() -> TForm& { return *Form2; },
     {"руль", "скорость", "New Game", "Main menu", "пауза"},
     {"Tab", "выбрать машину"}},
    {"arcade",
     []() -> TForm& { return *Form3; },
     {"руль", "New Game", "Main menu", "пауза"},
     {"скорость", "Tab"}},
};

} // namespace

TEST_F(KeyCards, f1OnEachScreenShowsItsOwnKeysAndThoseOfEveryScreenAndFitsAtZoomOne) {
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.name);
        TForm& form = screen.form();
        // A chooser left standing over its game would be the screen in front.
        for (TForm* chooser : {static_cast<TForm*>(Form5), static_cast<TForm*>(Form6)}) {
            if (chooser != &form) {
                chooser->Hide();
            }
        }
        form.Show();
        press(form, Qt::Key_F1);
        EXPECT_EQ(app().keyCardShownOn(), &form);
        const std::string& place = app().screens().keyCardPlace(form);
        const std::vector<std::string> lines = keysOn(place);
        for (const std::string& text : screen.shows) {
            EXPECT_TRUE(lists(lines, text)) << text;
        }
        for (const std::string& text : kEverywhere) {
            EXPECT_TRUE(lists(lines, text)) << text;
        }
        for (const std::string& text : screen.notThere) {
            EXPECT_FALSE(lists(lines, text)) << text;
        }
        // The size at zoom one, used twice: to check that the card fits the client area, and below
        // to recognise its widget.
        const QSize card = keyCardSize(keyCardLines(place));
        const QSize client(form.ClientWidth(), form.ClientHeight());
        EXPECT_LE(card.width(), client.width());
        EXPECT_LE(card.height(), client.height());
        // Drawn over the screen, inside it.
        QPointer<QWidget> view;
        // The card's widget is picked out by being visible and exactly the computed size; if
        // several match, the last one is taken.
        for (QWidget* child : viewOf(form).window()->findChildren<QWidget*>()) {
            if (child->isVisible() && child->size() == card) {
                view = child;
            }
        }
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(QRect(QPoint(), client).contains(view->geometry()));
        press(form, Qt::Key_F2);
        EXPECT_EQ(app().keyCardShownOn(), nullptr);
        // A QPointer turns null when its widget is destroyed, so a card that was merely hidden
        // would fail here.
        EXPECT_TRUE(view.isNull());
    }
}

// Each closing key or click is one that would have a visible effect without the card, so an input
// that closed the card and also reached the screen would be noticed.
TEST_F(KeyCards, anyKeyOrClickClosesItAndDoesNothingElse) {
    // Escape on the race would go to the menu.
    raceGoing();
    press(*Form2, Qt::Key_F1);
    press(*Form2, Qt::Key_Escape);
    EXPECT_EQ(app().keyCardShownOn(), nullptr);
    EXPECT_TRUE(Form2->Visible);
    EXPECT_FALSE(Fmain->Visible);
    // Nor do the sound and view keys change anything under it.
    press(*Form2, Qt::Key_F1);
    press(*Form2, Qt::Key_M);
    EXPECT_FALSE(app().sound().muted());
    EXPECT_EQ(app().sound().levelShownOn(), nullptr);

    // A click on the menu's New Game button starts nothing.
    click(Form2->SpeedButton1);
    ASSERT_TRUE(Fmain->Visible);
    press(*Fmain, Qt::Key_F1);
    QWidget* button = viewOf(*Fmain).widgetFor(Fmain->Button2);
    ASSERT_NE(button, nullptr);
    mouseClick(*button);
    EXPECT_EQ(app().keyCardShownOn(), nullptr);
    EXPECT_FALSE(Form5->Visible);
    // Held F1 does not close the card it opened.
    press(*Fmain, Qt::Key_F1);
    // The last argument marks the press as an auto-repeat, as the keyboard sends while F1 stays
    // down.
    press(*Fmain, Qt::Key_F1, Qt::NoModifier, true);
    EXPECT_EQ(app().keyCardShownOn(), Fmain);
    // A click on the screen's background closes it too.
    mouseClick(*viewOf(*Fmain).window());
    EXPECT_EQ(app().keyCardShownOn(), nullptr);
    // And afterwards the keys work as before.
    mouseClick(*button);
    // The same click on the same button now opens the chooser, which shows that it was the card
    // that stopped the earlier one.
    EXPECT_TRUE(Form5->Visible);
}

TEST_F(KeyCards, aRaceInPlayStandsUnderTheCardAndGoesOnAfter) {
    raceGoing();
    ASSERT_TRUE(Form2->Timer1.Enabled);
    ASSERT_TRUE(Form2->MediaPlayer1.Playing());
    press(*Form2, Qt::Key_F1);
    EXPECT_FALSE(Form2->Timer1.Enabled);
    EXPECT_FALSE(Form2->MediaPlayer1.Playing());
    const int top = int(Form2->Shape5.Top);
    const std::string clock = Form2->Label5.Caption;
    // Far longer than the 400 that suffices to move Shape5 below, so a timer left running would
    // show.
    advance(5000);
    EXPECT_EQ(int(Form2->Shape5.Top), top);
    EXPECT_EQ(std::string(Form2->Label5.Caption), clock);
    // The player's own pause shows this label; the card's hold must not.
    EXPECT_FALSE(Form2->PauseLabel.Visible);

    press(*Form2, Qt::Key_Space);
    EXPECT_TRUE(Form2->Timer1.Enabled);
    EXPECT_TRUE(Form2->MediaPlayer1.Playing());
    advance(400);
    EXPECT_NE(int(Form2->Shape5.Top), top);
}

TEST_F(KeyCards, aPausedRaceStaysPausedAfterTheCard) {
    raceGoing();
    key(*Form2, 'P');
    ASSERT_TRUE(Form2->PauseLabel.Visible);
    const int top = int(Form2->Shape5.Top);
    press(*Form2, Qt::Key_F1);
    ASSERT_EQ(app().keyCardShownOn(), Form2);
    // Left would steer in a running race; here it just closes the card. The player's pause came
    // first and must outlast the card, so closing must not simply switch the timer and music on.
    press(*Form2, Qt::Key_Left);
    EXPECT_EQ(app().keyCardShownOn(), nullptr);
    EXPECT_TRUE(Form2->PauseLabel.Visible);
    EXPECT_FALSE(Form2->Timer1.Enabled);
    EXPECT_FALSE(Form2->MediaPlayer1.Playing());
    advance(2000);
    EXPECT_EQ(int(Form2->Shape5.Top), top);
    key(*Form2, 'P');
    EXPECT_TRUE(Form2->Timer1.Enabled);
}

TEST_F(KeyCards, theCardFollowsTheZoomAndGoesWithItsScreen) {
    goTo(Place::Menu);
    press(*Fmain, Qt::Key_F1);
    // Taken at zoom one, before the change. After setZoom(2) a card of 200 by 100, for example,
    // has to measure 400 by 200 without being opened again.
    const QSize card = keyCardSize(keyCardLines(app().screens().keyCardPlace(*Fmain)));
    app().view().setZoom(2);
    bool found = false;
    for (QWidget* child : viewOf(*Fmain).window()->findChildren<QWidget*>()) {
        found = found || (child->isVisible() && child->size() == card * 2);
    }
    EXPECT_TRUE(found);
    // The window manager closes the screen: the card goes too.
    Fmain->Hide();
    EXPECT_EQ(app().keyCardShownOn(), nullptr);
}
