// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include "platform/media/FontFaces.h"
#include "platform/view/FormView.h"
#include "screens/Unit4.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <string>
#include <vector>

using namespace platform;

namespace {

// A screen whose images overlap and whose elements are partly hidden. Each handler adds its own
// name to clicks, so a test sees who received a click, in what order, and whether anyone else did
// too.
class BoardScreen : public TForm {
public:
    explicit BoardScreen(Services& services)
        : TForm(services, "tests/fixtures/layouts/Board.json") {
        bind<BoardScreen>({
            {"FormClick", &BoardScreen::FormClick},
            {"UnderClick", &BoardScreen::UnderClick},
            {"OverClick", &BoardScreen::OverClick},
            {"GhostClick", &BoardScreen::GhostClick},
            {"PhantomClick", &BoardScreen::PhantomClick},
            {"PushClick", &BoardScreen::PushClick},
            {"SpeedClick", &BoardScreen::SpeedClick},
            {"HiddenPushClick", &BoardScreen::HiddenPushClick},
        });
    }

    // The elements are members, so they are built after the TForm base and before the
    // constructor's body binds the handlers.
    Image Under{*this, "Under"};
    Image Over{*this, "Over"};
    Image Ghost{*this, "Ghost"};
    Image Phantom{*this, "Phantom"};
    Label Caption{*this, "Caption"};
    Button Push{*this, "Push"};
    SpeedButton Speed{*this, "Speed"};
    Button HiddenPush{*this, "HiddenPush"};

    void FormClick() { clicks.push_back("screen"); }
    void UnderClick() { clicks.push_back("Under"); }
    void OverClick() { clicks.push_back("Over"); }
    void GhostClick() { clicks.push_back("Ghost"); }
    void PhantomClick() { clicks.push_back("Phantom"); }
    void PushClick() { clicks.push_back("Push"); }
    void SpeedClick() { clicks.push_back("Speed"); }
    void HiddenPushClick() { clicks.push_back("HiddenPush"); }

    std::vector<std::string> clicks;
};

// Counts its showings and button clicks and keeps the code of each key it receives, in order.
class PadScreen : public TForm {
public:
    explicit PadScreen(Services& services) : TForm(services, "tests/fixtures/layouts/Pad.json") {
        bind<PadScreen>({
            {"PadShow", &PadScreen::PadShow},
            {"PadKeyDown", &PadScreen::PadKeyDown},
            {"GoClick", &PadScreen::GoClick},
        });
    }

    SpeedButton Go{*this, "Go"};

    void PadShow() { ++shows; }
    void PadKeyDown(int key) { keys.push_back(key); }
    void GoClick() { ++goes; }

    int shows = 0;
    int goes = 0;
    std::vector<int> keys;
};

// Both are set by CreateForm in SetUp, anew for each test.
BoardScreen* Board = nullptr;
PadScreen* Pad = nullptr;

QWidget* windowOf(TForm& form) {
    return viewOf(form).window();
}

// Through the window system, so the toolkit picks the child widget under
// the pointer or with the keyboard focus, as it does for the player.
void clickAt(TForm& form, QPoint p) {
    QTest::mouseClick(windowOf(form)->windowHandle(), Qt::LeftButton, {}, p);
}

// QTest's key clicks cannot be marked as auto-repeat, so the event is built by hand. It is
// delivered before sendEvent returns, and no release follows, as with a key held down.
void pressOnWindow(TForm& form, Qt::Key key, bool autoRepeat = false) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(windowOf(form)->windowHandle(), &down);
}

class Screens : public ProgramTest {
protected:
    // The two screens are created after the program's own and are not shown, so the intro stays
    // the main screen and each test decides what appears first.
    void SetUp() override {
        ProgramTest::SetUp();
        program.app->screens().CreateForm(Board);
        program.app->screens().CreateForm(Pad);
    }
    static QWidget* active() {
        // Activation reaches Qt as an event, so pending ones are handled before asking which
        // window is active.
        QCoreApplication::processEvents();
        return QApplication::activeWindow();
    }
};

TEST_F(Screens, clickGoesToTheTopmostVisibleElementUnderThePointer) {
    struct Case {
        const char* what;
        QPoint at;
        std::vector<std::string> clicks;
    };
    Board->Show();
    QWidget* push = viewOf(*Board).widgetFor(Board->Push);
    ASSERT_NE(qobject_cast<QPushButton*>(push), nullptr);
    // Checks the layout itself at a point used below. childAt finds visible children only, so the
    // screen must already be showing.
    ASSERT_EQ(windowOf(*Board)->childAt(190, 22), push);
    // Measured from the label's own corner, 2 pixels in, so the point stays on the text wherever
    // the layout puts it.
    const QPoint label(Board->Caption.Left + 2, Board->Caption.Top + 2);
    // A hidden element lets the click through to what lies beneath it. A visible label without a
    // handler does not: the click ends there, and the background hears nothing.
    const Case cases[] = {
        {"where two images overlap", {35, 35}, {"Over"}},
        {"the lower image alone", {40, 15}, {"Under"}},
        {"a hidden image over an image", {12, 12}, {"Under"}},
        {"a hidden image over the background", {110, 110}, {"screen"}},
        {"a label without a click handler", label, {}},
        {"the background", {280, 180}, {"screen"}},
        {"a push button", {190, 22}, {"Push"}},
        {"a hidden push button", {190, 100}, {"screen"}},
        {"a speed button", {190, 60}, {"Speed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board->clicks.clear();
        clickAt(*Board, c.at);
        // Comparing the whole list also fails if a handler runs twice or if the background
        // receives the click as well.
        EXPECT_EQ(Board->clicks, c.clicks);
    }
}

TEST_F(Screens, keysReachTheScreenAfterASpeedButtonClickAutoRepeatIncluded) {
    Pad->Show();
    // The click comes first on purpose. If the button took the keyboard with it, the arrow keys
    // would no longer reach PadKeyDown.
    clickAt(*Pad, {20, 20});
    ASSERT_EQ(Pad->goes, 1);
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down}) {
        QTest::keyClick(windowOf(*Pad)->windowHandle(), key);
    }
    pressOnWindow(*Pad, Qt::Key_Up, true);
    pressOnWindow(*Pad, Qt::Key_Up, true);
    // Left, Up, Right and Down arrive as 37 to 40, in the order pressed. The two closing 38s are
    // the auto-repeated Up.
    EXPECT_EQ(Pad->keys, (std::vector<int>{37, 38, 39, 40, 38, 38}));
}

TEST_F(Screens, screenIsCentredAtItsFirstShowingAndLaterReappearsWhereItWasMoved) {
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    // A screen can be shown by calling Show or by setting Visible, and both ways must place it
    // alike. The lambdas capture nothing, so they fit a plain function pointer.
    struct Case {
        TForm* form;
        void (*show)(TForm&);
    };
    for (const Case c :
         {Case{Board, [](TForm& f) { f.Show(); }}, Case{Pad, [](TForm& f) { f.Visible = true; }}}) {
        TForm& form = *c.form;
        SCOPED_TRACE(form.Caption.get());
        c.show(form);
        QWidget* window = windowOf(form);
        // A form's Width and Height include the window frame, while the widget's size is the
        // client area alone.
        EXPECT_EQ(window->size(), QSize(form.Width - kFrameWidth, form.Height - kFrameHeight));
        // Centring uses the outer size: on a desktop 800 wide, a form 300 wide starts at (800 -
        // 300) / 2 = 250.
        EXPECT_EQ(window->pos(),
                  QPoint((desktop.width() - form.Width) / 2, (desktop.height() - form.Height) / 2));

        // Stands for the player dragging the window. The second showing must keep this place and
        // not centre again.
        window->move(12, 34);
        form.Hide();
        EXPECT_FALSE(window->isVisible());
        c.show(form);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->pos(), QPoint(12, 34));
    }
}

TEST_F(Screens, closingTheWindowOfAScreenHidesIt) {
    Board->Show();
    windowOf(*Board)->close();
    EXPECT_FALSE(Board->Visible);
    EXPECT_FALSE(windowOf(*Board)->isVisible());
    // Closing ends the program only for the main screen, which the next test covers.
    EXPECT_FALSE(program.app->screens().Terminated());
}

// The parameter says whether the main screen is hidden before its window is closed.
class MainScreenClose : public Screens, public ::testing::WithParamInterface<bool> {};

TEST_P(MainScreenClose, closingTheWindowOfTheMainScreenEndsTheProgramEvenWhenHidden) {
    ASSERT_EQ(program.app->screens().MainForm(), Form4);
    if (GetParam()) {
        Form4->Hide();
    }
    // Qt sends the close event to a hidden window too, so the program can end by this path even
    // when the intro is not on screen.
    windowOf(*Form4)->close();
    EXPECT_TRUE(program.app->screens().Terminated());
}

INSTANTIATE_TEST_SUITE_P(Intro, MainScreenClose, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Hidden" : "Showing");
});

TEST_F(Screens, makingAVisibleScreenVisibleLeavesItBehindWhileShowBringsItToTheFront) {
    Board->Show();
    Pad->Show();
    ASSERT_EQ(active(), windowOf(*Pad));
    // Visible already holds true here, so assigning it again must not raise the screen. Only Show
    // does that.
    Board->Visible = true;
    EXPECT_EQ(active(), windowOf(*Pad));
    Board->Show();
    EXPECT_EQ(active(), windowOf(*Board));
}

TEST_F(Screens, onShowRunsEachTimeAHiddenScreenBecomesVisible) {
    Pad->Show();
    EXPECT_EQ(Pad->shows, 1);
    Pad->Show();
    Pad->Visible = true;
    // Neither a second Show nor setting Visible counts while the screen is already up.
    EXPECT_EQ(Pad->shows, 1);
    Pad->Hide();
    Pad->Visible = true;
    EXPECT_EQ(Pad->shows, 2);
    // Closing by the window leaves the screen hidden just as Hide does, so the Show after it makes
    // the third showing.
    windowOf(*Pad)->close();
    Pad->Show();
    EXPECT_EQ(Pad->shows, 3);
}

// However late a label's size is first read, it is that of its text in the
// font the label had when the text was set; a size assigned since stays.
TEST_F(Screens, labelTakesTheSizeOfItsTextInTheFontItHadWhenTheTextWasSet) {
    Label& label = Board->Caption;
    // A copy taken before the height changes, needed later to work out the expected size.
    const Font font = label.Font;
    label.Caption = "Заезд 99";
    // The font grows threefold after the text is set but before any size is read. A size worked
    // out from the font at the time of reading would come out too big.
    label.Font.Height = font.Height * 3;
    const auto [width, height] = textSize(font, "Заезд 99");
    EXPECT_EQ(label.Width.get(), width);
    EXPECT_EQ(label.Height.get(), height);
    label.Caption = "Z";
    // Assigning the width fixes the width alone. The height still follows the text "Z", which was
    // set with the enlarged font, so the label's current font gives the expected value.
    label.Width = 7;
    EXPECT_EQ(label.Width.get(), 7);
    EXPECT_EQ(label.Height.get(), textSize(label.Font, "Z").second);
}

// What changed while a screen was never shown is on its widgets when it first shows.
TEST_F(Screens, aScreenFirstShownAfterChangesShowsThem) {
    // Both changes are made before the first Show: one alters a text, the other reveals a button
    // that the layout hides.
    Board->Push.Caption = "Again";
    Board->HiddenPush.Visible = true;
    Board->Show();
    auto* push = qobject_cast<QPushButton*>(viewOf(*Board).widgetFor(Board->Push));
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->text(), "Again");
    EXPECT_TRUE(viewOf(*Board).widgetFor(Board->HiddenPush)->isVisible());
}

} // namespace
