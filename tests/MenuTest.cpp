// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include "platform/view/FormView.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "game/Unit2.h"
#include "game/Unit3.h"
#include "game/Unit5.h"
#include "game/Unit6.h"
#include "screens/Unit1.h"
#include "screens/Unit4.h"
#include "screens/Unit8.h"
#include "screens/Unit9.h"

#include <set>
#include <string>

using namespace platform;

// Drives the main menu and checks which forms it opens, how focus moves between its buttons, and
// what a game looks like when it is left and entered again. SetUp brings the program to the menu,
// and shown() gathers the visible forms so that a click's result can be compared as a set. Most
// tests click through the harness; the last one sends Qt mouse and key events to the windows
// instead.
class Menu : public ProgramTest {
protected:
    // Bound while the fixture is constructed, after its ProgramTest base but before SetUp, so
    // Fmain has to point to its form by then.
    TFmain& menu = *Fmain;

    void SetUp() override {
        ProgramTest::SetUp();
        goTo(Place::Menu);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // visible menu.
        ASSERT_TRUE(menu.Visible);
    }
    // Compares by form identity, whatever the order of forms(); the pointers are borrowed from the
    // program.
    std::set<TForm*> shown() const {
        std::set<TForm*> forms;
        for (const auto& f : program.app->screens().forms()) {
            if (f->Visible) {
                forms.insert(f.get());
            }
        }
        return forms;
    }
};

TEST_F(Menu, eachButtonOpensItsScreenAndAModeComesWithItsChooser) {
    struct Case {
        // A pointer to member, so the table names a button without an object; `menu.*c.button`
        // picks the real one.
        Button TFmain::*button;
        std::set<TForm*> screens;
    };
    const Case cases[] = {
        {&TFmain::Button1, {Form3, Form6}},
        {&TFmain::Button2, {Form2, Form5}},
        {&TFmain::Button4, {Form9}},
        {&TFmain::Button5, {Form8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((menu.*c.button).Caption.get());
        // With the other forms hidden first, what is visible afterwards was opened by this click.
        // The expected sets lack the menu, so it must also have hidden itself.
        for (const auto& f : program.app->screens().forms()) {
            f->Hide();
        }
        menu.Show();
        click(menu.*c.button);
        EXPECT_EQ(shown(), c.screens);
    }
    EXPECT_FALSE(program.app->screens().Terminated());
}

TEST_F(Menu, exitEndsTheProgramThoughTheMainScreenIsHidden) {
    ASSERT_FALSE(Form4->Visible);
    click(menu.Button3);
    EXPECT_TRUE(program.app->screens().Terminated());
}

TEST_F(Menu, theButtonsAndTheTitlePictureStandWhereTheMenuPutsThem) {
    EXPECT_EQ(menu.Image1.Left, 120);
    EXPECT_EQ(menu.Image1.Top, 8);
    EXPECT_EQ(menu.Image1.Width, 256);
    EXPECT_EQ(menu.Image1.Height, 256);
    EXPECT_EQ(menu.Image1.Picture.Width(), 256);
    EXPECT_EQ(menu.Image1.Picture.Height(), 256);

    // Tab goes through the buttons in order, whatever their positions.
    menu.Show();
    // focusWidget() reports a widget of the active window, so without this the focus checks below
    // would get null.
    QApplication::setActiveWindow(viewOf(menu).window());
    // Button1 stands at both ends: the fifth Tab has to wrap round from Button5.
    const Button* order[] = {&menu.Button1, &menu.Button2, &menu.Button3,
                             &menu.Button4, &menu.Button5, &menu.Button1};
    viewOf(menu).widgetFor(menu.Button1)->setFocus();
    for (size_t i = 1; i < std::size(order); ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), viewOf(menu).widgetFor(*order[i]))
            << "after " << order[i - 1]->Caption.get();
    }
}

TEST_F(Menu, enteringAModeAgainShowsItAsItWasLeftAndOffersTheChooserAgain) {
    TForm3& arcade = *Form3;
    program.app->random().setSource([](int n) { return n == 6 ? 0 : 59; }); // onto the player
    click(menu.Button1);
    click(Form6->Image2);
    click(arcade.SpeedButton2);
    // At most 200 steps of 40 ms, 8 seconds of clock time, so a crash that does not come fails the
    // assertion below instead of looping for ever.
    for (int guard = 0; guard < 200 && arcade.Timer1.Enabled; ++guard) {
        advance(40);
    }
    ASSERT_EQ(arcade.Label3.Caption, "БАХ!!!");
    const int explosionLeft = arcade.Shape4.Left;
    click(arcade.SpeedButton3);

    click(menu.Button1);
    EXPECT_TRUE(Form6->Visible);
    EXPECT_TRUE(arcade.Visible);
    EXPECT_EQ(arcade.Label3.Caption, "БАХ!!!");
    EXPECT_TRUE(arcade.Shape4.Visible);
    EXPECT_EQ(arcade.Shape4.Left, explosionLeft);
    EXPECT_EQ(arcade.Label2.Caption, "0");
    EXPECT_FALSE(arcade.Timer1.Enabled);

    // No choice this time: the monster truck stays.
    click(arcade.SpeedButton3);
    click(menu.Button1);
    click(arcade.SpeedButton2);
    EXPECT_EQ(arcade.Shape3.Width, 57);
    EXPECT_EQ(arcade.Shape3.Top, 278);
    EXPECT_EQ(arcade.Label3.Caption, "GO!!!");
}

TEST_F(Menu, aRaceLeftRunningIsStillRunningWhenTheRaceIsEnteredAgain) {
    TForm2& race = *Form2;
    // A fixed source makes the run repeatable: 0 where one of six is asked for, otherwise the top
    // value, n - 1.
    program.app->random().setSource([](int n) { return n == 6 ? 0 : n - 1; });
    click(menu.Button2);
    click(Form5->Image1);
    click(race.SpeedButton2);
    advance(3000);
    click(race.SpeedButton1);
    // The race clock goes on behind the menu. It starts at 50 and drops every 1500 ms, so 3000 ms
    // in the race and 3000 ms here take off four and leave 46; a clock stopped on leaving would
    // show 48.
    advance(3000);
    click(menu.Button2);
    EXPECT_TRUE(race.Timer1.Enabled);
    EXPECT_EQ(race.Label5.Caption, "46");
    EXPECT_EQ(race.Label3.Caption, "GO!!!");
    EXPECT_FALSE(race.MediaPlayer1.Playing()); // until the next "New Game"
}

// The menu, a chooser and a game, through real mouse and key events.
TEST_F(Menu, realClicksAndKeysOnTheWindowsTakeThePlayerIntoAGame) {
    TForm3& arcade = *Form3;
    program.app->random().setSource([](int n) { return n == 6 ? 0 : n - 1; });
    // qobject_cast gives null when the widget is of another class, so the assertion below also
    // checks that the menu button is a real push button.
    auto* arcadeButton = qobject_cast<QPushButton*>(viewOf(menu).widgetFor(menu.Button1));
    ASSERT_NE(arcadeButton, nullptr);
    EXPECT_EQ(arcadeButton->text().toStdString(), "Аркада");
    QTest::mouseClick(arcadeButton, Qt::LeftButton);
    ASSERT_TRUE(Form6->Visible);
    ASSERT_TRUE(arcade.Visible);
    EXPECT_FALSE(menu.Visible);

    // The chooser's pictures are clicked through the form's window at form coordinates, here 10
    // right and 30 down from the picture's corner.
    const QPoint motorcycle(Form6->Shap2.Left + 10, Form6->Shap2.Top + 30);
    QTest::mouseClick(viewOf(*Form6).window(), Qt::LeftButton, {}, motorcycle);
    EXPECT_FALSE(Form6->Visible);
    EXPECT_EQ(arcade.Shape3.Width, 21);
    EXPECT_EQ(arcade.Shape3.Top, 287);

    QWidget* window = viewOf(arcade).window();
    QTest::mouseClick(window, Qt::LeftButton, {},
                      QPoint(arcade.SpeedButton2.Left + 10, arcade.SpeedButton2.Top + 10));
    EXPECT_EQ(arcade.Label3.Caption, "GO!!!");
    QTest::keyClick(window, Qt::Key_Right);
    // One press of Right moves the car ten pixels, from 152 to 162; Up then leaves it where it is.
    EXPECT_EQ(arcade.Shape3.Left, 162);
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(arcade.Shape3.Left, 162);

    QTest::mouseClick(window, Qt::LeftButton, {},
                      QPoint(arcade.SpeedButton3.Left + 10, arcade.SpeedButton3.Top + 10));
    EXPECT_TRUE(menu.Visible);
    EXPECT_FALSE(arcade.Visible);

    auto* exitButton = viewOf(menu).widgetFor(menu.Button3);
    QTest::mouseClick(exitButton, Qt::LeftButton);
    EXPECT_TRUE(program.app->screens().Terminated());
}
