// SPDX-License-Identifier: GPL-3.0-or-later
// Zoom, fullscreen, the push buttons' focus frame and the choosers' tie to
// their mode screens, through real toolkit events on the offscreen platform.

#include "Harness.h"
#include "NoSettings.h"

#include "game/Unit2.h"
#include "game/Unit3.h"
#include "game/Unit5.h"
#include "game/Unit6.h"
#include "platform/store/Settings.h"
#include "platform/view/FormView.h"
#include "platform/view/private/FormWindow.h"
#include "screens/Unit1.h"
#include "screens/Unit4.h"
#include "screens/Unit9.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <optional>

using namespace platform;

namespace {

// The cast is unchecked, so this holds only while the window behind a form's view is a FormWindow.
FormWindow& windowOf(TForm& form) {
    return static_cast<FormWindow&>(*viewOf(form).window());
}

// In layout pixels, whatever the zoom; a window's expected size is this times its factor.
QSize clientOf(const TForm& form) {
    return QSize(form.ClientWidth(), form.ClientHeight());
}

// Each test gets its own started Program and drives it through real windows. The Form pointers are
// globals, so after a restart a test must ask windowOf and viewOf again rather than keep an old
// window or widget.
class View : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(program->started()); }
    // The key goes to the form's window itself, not to the focused widget; tests about focus send
    // theirs to the widget instead.
    void press(TForm& form, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&windowOf(form), key, mods);
        // The platform tells a window's new size through the event queue.
        QCoreApplication::processEvents();
    }
    // The race or the arcade and its chooser, as the menu shows them.
    void enter(Button& button) {
        // The intro is swapped for the menu directly, without a click on it, so only the menu
        // button's own handler decides what opens next.
        Form4->Hide();
        Fmain->Show();
        program->click(button);
        QCoreApplication::processEvents();
    }
    // A fresh start; `forgetting` what the last run left behind.
    void restart(bool forgetting = false) {
        // The old program must be gone before the settings are removed, and they must be removed
        // before the new one starts, since a start reads them.
        program.reset();
        if (forgetting) {
            forgetSettings();
        }
        program.emplace();
        // A failed ASSERT returns from this helper only; the calling test runs on.
        ASSERT_TRUE(program->started());
    }

    // Declared before the program, so it is in place when the first Program is built and is
    // destroyed after the last one.
    NoSettings noSettings;
    std::optional<Program> program{std::in_place};
};

// The keys are pressed in order from a fresh start at zoom 1; zoom is what must stand after the
// last of them.
struct KeySteps {
    const char* name;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    int zoom;
};

const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

// Four presses of Ctrl+= go 1, 2, 3, 4, except that a row's limit shows only if one press is
// spare: the first three reach 4 and the fourth must change nothing. Two up and one down go 1, 2,
// 3, 2.
const KeySteps kZoomKeys[] = {
    {"Ctrl+Plus", {{Qt::Key_Plus, kCtrl | Qt::ShiftModifier}}, 2},
    {"Ctrl+= as well", {{Qt::Key_Equal, kCtrl}}, 2},
    {"the keypad's plus", {{Qt::Key_Plus, kCtrl | Qt::KeypadModifier}}, 2},
    {"no further than four",
     {{Qt::Key_Equal, kCtrl},
      {Qt::Key_Equal, kCtrl},
      {Qt::Key_Equal, kCtrl},
      {Qt::Key_Equal, kCtrl}},
     4},
    {"Ctrl+Minus steps back",
     {{Qt::Key_Equal, kCtrl}, {Qt::Key_Equal, kCtrl}, {Qt::Key_Minus, kCtrl}},
     2},
    {"never below one", {{Qt::Key_Minus, kCtrl}}, 1},
    {"Ctrl+0 goes back to one",
     {{Qt::Key_Equal, kCtrl}, {Qt::Key_Equal, kCtrl}, {Qt::Key_0, kCtrl}},
     1},
    {"Plus without Ctrl is no zoom",
     {{Qt::Key_Plus, Qt::NoModifier}, {Qt::Key_Equal, Qt::NoModifier}},
     1},
};

TEST_F(View, theZoomKeysStepEveryScreenByWholeFactorsFromOneToFour) {
    for (const KeySteps& row : kZoomKeys) {
        SCOPED_TRACE(row.name);
        // The zoom is kept between runs, so without forgetting it the second row would start at 2
        // and end at 3.
        restart(true);
        for (const auto& [key, mods] : row.keys) {
            press(*Form4, key, mods);
        }
        EXPECT_EQ(program->app->view().zoom(), row.zoom);
        // Only the intro took the keys, yet the window of each screen must have the new size,
        // shown or not.
        for (const auto& form : program->app->screens().forms()) {
            SCOPED_TRACE(form->Caption.get());
            EXPECT_EQ(windowOf(*form).size(), clientOf(*form) * row.zoom);
            EXPECT_EQ(windowOf(*form).scale(), row.zoom);
        }
    }
}

TEST_F(View, theZoomKeysWorkWhereverTheFocusIsAndReachNoScreen) {
    Form4->Hide();
    Fmain->Show();
    QWidget* button = viewOf(*Fmain).widgetFor(Fmain->Button2);
    button->setFocus();
    // Sent to the button, which would otherwise see the key first. Pressing Button2 leaves the
    // menu, so a menu still visible shows that the button did not act.
    QTest::keyClick(button, Qt::Key_Equal, kCtrl);
    EXPECT_EQ(program->app->view().zoom(), 2);
    EXPECT_TRUE(Fmain->Visible) << "the focused button was not pressed";
    program->click(Fmain->Button4);
    QWidget* text = viewOf(*Form9).widgetFor(Form9->Memo1);
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Equal, kCtrl);
    EXPECT_EQ(program->app->view().zoom(), 3);
    // The race steers with the arrows and counts nothing else.
    Form9->Hide();
    Form2->Show();
    const int left = Form2->Shape3.Left;
    press(*Form2, Qt::Key_0, kCtrl);
    EXPECT_EQ(program->app->view().zoom(), 1);
    EXPECT_EQ(Form2->Shape3.Left, left);
}

TEST_F(View, aZoomedScreenIsTheZoomOneScreenWithEveryPixelAsABlock) {
    Form4->Hide();
    Fmain->Show();
    // The buttons too, the focused one with its frame.
    QApplication::setActiveWindow(&windowOf(*Fmain));
    viewOf(*Fmain).widgetFor(Fmain->Button1)->setFocus();
    // Tab moves the focus on to Button2 and counts as keyboard use, which brings out the frame.
    // With setFocus alone no frame would be drawn and the comparison would not cover it.
    QTest::keyClick(viewOf(*Fmain).widgetFor(Fmain->Button1), Qt::Key_Tab);
    const QImage one = windowOf(*Fmain).grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int zoom : {2, 3}) {
        SCOPED_TRACE(zoom);
        program->app->view().setZoom(zoom);
        const QImage big = windowOf(*Fmain).grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Must stop here on a mismatch: the loop reads the small image at x / zoom and y / zoom,
        // which stay inside it only if the sizes are exact multiples.
        ASSERT_EQ(big.size(), one.size() * zoom);
        int differing = 0;
        for (int y = 0; y < big.height(); ++y) {
            for (int x = 0; x < big.width(); ++x) {
                // Whole division maps a block to its one source pixel: at zoom 3, x of 3, 4 and 5
                // all read pixel 1. Differences are counted, so a bad picture gives one failure
                // and not thousands.
                differing += big.pixel(x, y) == one.pixel(x / zoom, y / zoom) ? 0 : 1;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// A click at window pixel (362, 98) at zoom 3 falls on layout pixel (120, 32), as 362 / 3 and 98 /
// 3 round down. picks tells whether that pixel belongs to the car, in which case the chooser
// closes.
struct ClickAt {
    const char* name;
    int zoom;
    QPoint at; // in the window
    bool picks;
};

// The chooser's car picture covers layout pixels 120..152 across and 32..96 down.
const ClickAt kChooserClicks[] = {
    {"zoom 1, the car's corner", 1, {120, 32}, true},
    {"zoom 1, one pixel left of it", 1, {119, 32}, false},
    {"zoom 2, the car's first block", 2, {240, 64}, true},
    {"zoom 2, the block before it", 2, {239, 64}, false},
    {"zoom 3, inside the first block", 3, {362, 98}, true},
    {"zoom 4, the last pixel of the last block", 4, {4 * 153 - 1, 4 * 97 - 1}, true},
    {"zoom 4, the first pixel past it", 4, {4 * 153, 4 * 97 - 1}, false},
    {"zoom 4, where the car stands at zoom 1", 4, {130, 40}, false},
};

TEST_F(View, aClickOnAZoomedScreenReachesTheElementUnderItsLayoutPixel) {
    for (const ClickAt& row : kChooserClicks) {
        SCOPED_TRACE(row.name);
        restart(true);
        program->app->view().setZoom(row.zoom);
        enter(Fmain->Button2);
        // Without this, a chooser that never opened would pass for one closed by a pick.
        ASSERT_TRUE(Form5->Visible);
        QTest::mouseClick(&windowOf(*Form5), Qt::LeftButton, {}, row.at);
        EXPECT_EQ(!Form5->Visible, row.picks);
    }
}

TEST_F(View, fullscreenFillsTheDisplayAtTheLargestWholeZoomOnBlackAndTakesClicksThere) {
    program->app->view().setZoom(2);
    enter(Fmain->Button2);
    // Both places are noted before F11, to be compared once fullscreen is left.
    const QPoint race = windowOf(*Form2).pos();
    const QPoint chooser = windowOf(*Form5).pos();
    // The key is pressed on the chooser, but it is the mode screen under it that must fill the
    // display.
    press(*Form5, Qt::Key_F11);
    ASSERT_TRUE(program->app->view().fullscreen());

    const QRect display = QGuiApplication::primaryScreen()->geometry();
    FormWindow& mode = windowOf(*Form2);
    EXPECT_TRUE(mode.isFullScreen());
    EXPECT_EQ(mode.size(), display.size());
    const QSize client = clientOf(*Form2);
    // The smaller of the two whole quotients, so that both sides fit. A 640 by 480 client on a
    // 1920 by 1080 display would give min(3, 2) = 2.
    const int fit = std::min(display.width() / client.width(), display.height() / client.height());
    EXPECT_EQ(mode.scale(), fit);
    EXPECT_EQ(windowOf(*Form3).scale(), viewOf(*Form3).scale());

    // The chooser: not fullscreen, at its mode screen's zoom, over its middle.
    FormWindow& pick = windowOf(*Form5);
    EXPECT_FALSE(pick.isFullScreen());
    EXPECT_EQ(pick.scale(), fit);
    EXPECT_EQ(pick.size(), clientOf(*Form5) * fit);
    // pos() is the corner of the outer frame while width() and height() are the client's, so the
    // frame is added before halving. The checks allow one pixel for rounding.
    const QPoint middle =
        pick.pos() + QPoint(pick.width() + kFrameWidth, pick.height() + kFrameHeight) / 2;
    EXPECT_NEAR(middle.x(), display.center().x(), 1);
    EXPECT_NEAR(middle.y(), display.center().y(), 1);

    // Black around the road, and the road's pixels where the zoom puts them.
    const QImage frame = mode.grab().toImage();
    // The top left corner of the zoomed picture, with the spare room split evenly. In the 640 by
    // 480 example at factor 2 it is ((1920 - 1280) / 2, (1080 - 960) / 2) = (320, 60).
    const QPoint origin((display.width() - client.width() * fit) / 2,
                        (display.height() - client.height() * fit) / 2);
    // There is a black band only where the picture leaves room; with no room the pixel read would
    // be at -1.
    if (origin.x() > 0) {
        EXPECT_EQ(frame.pixelColor(origin.x() - 1, display.height() / 2), QColor(Qt::black));
    }
    if (origin.y() > 0) {
        EXPECT_EQ(frame.pixelColor(display.width() / 2, origin.y() - 1), QColor(Qt::black));
    }
    EXPECT_EQ(frame.pixelColor(origin + QPoint(Form2->Shape1.Left * fit, 100 * fit)),
              QColor(Qt::black))
        << "the left road line";
    // Together with the check before it this pins the line's left edge to the exact pixel: a
    // picture shifted right by one fails the first, one shifted left by one fails this.
    EXPECT_NE(frame.pixelColor(origin + QPoint(Form2->Shape1.Left * fit - 1, 100 * fit)),
              QColor(Qt::black));

    // A click goes through the same mapping.
    QTest::mouseClick(&pick, Qt::LeftButton, {}, QPoint(121 * fit, 33 * fit));
    // The chooser's window is exactly its zoomed client, so its click needs no origin; the mode
    // screen's click below does.
    EXPECT_FALSE(Form5->Visible);
    QTest::mouseClick(&mode, Qt::LeftButton, {},
                      origin +
                          QPoint(Form2->SpeedButton2.Left + 4, Form2->SpeedButton2.Top + 4) * fit);
    EXPECT_EQ(Form2->Label3.Caption, "GO!!!");

    // F11 again: back as it was, at the zoom it had.
    press(*Form2, Qt::Key_F11);
    ASSERT_FALSE(program->app->view().fullscreen());
    EXPECT_FALSE(mode.isFullScreen());
    EXPECT_EQ(mode.size(), client * 2);
    // Where the platform counts a frame in or out, it may be a frame's width off.
    EXPECT_LE((mode.pos() - race).manhattanLength(), kFrameWidth);
    // The pick closed the chooser, so it has to be shown again before its place and size can be
    // checked.
    Form5->Show();
    EXPECT_LE((windowOf(*Form5).pos() - chooser).manhattanLength(), kFrameWidth);
    EXPECT_EQ(windowOf(*Form5).size(), clientOf(*Form5) * 2);
}

TEST_F(View, inFullscreenTheZoomKeysAndTheBlackAroundTheScreenDoNothing) {
    press(*Form4, Qt::Key_F11);
    press(*Form4, Qt::Key_Equal, kCtrl);
    // zoom() is the player's chosen factor and stays 1 here, whatever scale the window is drawn at
    // in fullscreen.
    EXPECT_EQ(program->app->view().zoom(), 1);
    EXPECT_TRUE(windowOf(*Form4).isFullScreen());
    // A click on the intro leaves it; one on the black beside it does not.
    ASSERT_GT(windowOf(*Form4).toWindow(QRect(0, 0, 1, 1)).left(), 0);
    // Layout pixel 0 was just found to lie right of the window's edge, so window pixel (0, 0) is
    // in the black band.
    QTest::mouseClick(&windowOf(*Form4), Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_TRUE(Form4->Visible);
    EXPECT_FALSE(Fmain->Visible);
}

TEST_F(View, screensFirstShownZoomedStandCentredByTheirZoomedSize) {
    program->app->view().setZoom(2);
    enter(Fmain->Button2);
    const QRect display = QGuiApplication::primaryScreen()->geometry();
    // The two pointers have different class types; the casts give the list one element type.
    for (TForm* form : {static_cast<TForm*>(Form2), static_cast<TForm*>(Form5)}) {
        SCOPED_TRACE(form->Caption.get());
        const QSize outer = clientOf(*form) * 2 + QSize(kFrameWidth, kFrameHeight);
        // A window larger than the display goes to 0 instead of off the edge: 1000 wide on 800
        // would give -100.
        const QPoint expected(std::max(0, (display.width() - outer.width()) / 2),
                              std::max(0, (display.height() - outer.height()) / 2));
        EXPECT_EQ(windowOf(*form).pos(), expected);
    }
    // A centred screen stays centred as the zoom changes; one moved by the
    // player keeps its middle.
    windowOf(*Form5).move(100, 200);
    program->app->view().setZoom(1);
    const QSize outer = clientOf(*Form2) + QSize(kFrameWidth, kFrameHeight);
    EXPECT_EQ(windowOf(*Form2).pos(), QPoint(std::max(0, (display.width() - outer.width()) / 2),
                                             std::max(0, (display.height() - outer.height()) / 2)));
    // A client w wide is 2w at zoom 2, with its middle at 100 + w; at zoom 1 its left side is then
    // 100 + w - w / 2. For w = 200 that is 200. The frame keeps its size and drops out.
    EXPECT_EQ(windowOf(*Form5).pos(), QPoint(100, 200) + QPoint(clientOf(*Form5).width() / 2,
                                                                clientOf(*Form5).height() / 2));
}

TEST_F(View, pushButtonsAndTheHelpTextGrowWithTheZoom) {
    program->app->view().setZoom(3);
    Form4->Hide();
    Fmain->Show();
    program->click(Fmain->Button4);
    const QWidget* button = viewOf(*Fmain).widgetFor(Fmain->Button3);
    EXPECT_EQ(button->geometry(), QRect(Fmain->Button3.Left * 3, Fmain->Button3.Top * 3,
                                        Fmain->Button3.Width * 3, Fmain->Button3.Height * 3));
    const auto* text = static_cast<const QPlainTextEdit*>(viewOf(*Form9).widgetFor(Form9->Memo1));
    EXPECT_EQ(text->geometry().size(), QSize(Form9->Memo1.Width, Form9->Memo1.Height) * 3);
    // The window's own font stays at the layout size and serves as the measure; only the text
    // box's font is multiplied.
    EXPECT_EQ(text->font().pixelSize(), windowOf(*Form9).font().pixelSize() * 3);
}

// The ring a focused button's frame covers, at zoom 1: how many of its
// pixels wear the highlight colour.
int framePixels(QWidget& button) {
    const QImage face = button.grab().toImage();
    const QColor ink = button.palette().color(QPalette::Highlight);
    int n = 0;
    for (int y = 0; y < face.height(); ++y) {
        for (int x = 0; x < face.width(); ++x) {
            // Only an exact match counts, so pixels blended with another colour are left out.
            n += face.pixelColor(x, y) == ink ? 1 : 0;
        }
    }
    return n;
}

// The menu a player sees before touching the keyboard: no frame at all.
TEST_F(View, theMenuJustOpenedWearsNoFocusFrameAndLooksAsWithoutOne) {
    Form4->Hide();
    Fmain->Show();
    // The toolkit reports a focus widget only for the active window, so this has to come before
    // focusWidget() is asked.
    QApplication::setActiveWindow(&windowOf(*Fmain));
    QCoreApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "a button of the menu has the focus";
    const QImage opened = windowOf(*Fmain).grab().toImage();
    for (const Button* b :
         {&Fmain->Button1, &Fmain->Button2, &Fmain->Button3, &Fmain->Button4, &Fmain->Button5}) {
        EXPECT_EQ(framePixels(*viewOf(*Fmain).widgetFor(*b)), 0) << b->Caption.get();
    }
    // Drawn with the focus nowhere.
    focused->clearFocus();
    // The count above sees only the highlight colour; comparing whole pictures catches any other
    // trace of the focus.
    EXPECT_EQ(windowOf(*Fmain).grab().toImage(), opened);
}

TEST_F(View, aFocusedPushButtonWearsAFrameOnceTheKeyboardIsUsedAndNoOtherDoes) {
    Form4->Hide();
    Fmain->Show();
    auto& first = *static_cast<QPushButton*>(viewOf(*Fmain).widgetFor(Fmain->Button1));
    auto& focused = *static_cast<QPushButton*>(viewOf(*Fmain).widgetFor(Fmain->Button2));
    QApplication::setActiveWindow(&windowOf(*Fmain));
    first.setFocus();
    EXPECT_EQ(framePixels(first), 0) << "focused, but no key used yet";
    QTest::keyClick(&first, Qt::Key_Tab);
    ASSERT_TRUE(focused.hasFocus());
    // Two pixels thick all round, three inside the edge.
    const int ring = 2 * 2 * (Fmain->Button2.Width - 6) + 2 * 2 * (Fmain->Button2.Height - 6) - 16;
    // A lower bound, because the button's face may hold the highlight colour elsewhere too.
    EXPECT_GE(framePixels(focused), ring);
    EXPECT_EQ(framePixels(first), 0);
    // A mouse press hides it, as on desktops that show focus cues only for
    // the keyboard; the next key move brings it back.
    QTest::mousePress(&windowOf(*Fmain), Qt::LeftButton, {}, QPoint(200, 300));
    QTest::mouseRelease(&windowOf(*Fmain), Qt::LeftButton, {}, QPoint(200, 300));
    // The focus must not have moved, or the missing frame would prove nothing about the mouse.
    ASSERT_TRUE(focused.hasFocus());
    EXPECT_EQ(framePixels(focused), 0);
    QTest::keyClick(&focused, Qt::Key_Down);
    QWidget& next = *QApplication::focusWidget();
    EXPECT_GE(framePixels(next), 2 * 2 * (next.width() - 6) + 2 * 2 * (next.height() - 6) - 16);
    // Without the focus it looks as the toolkit's own button does.
    first.setFocus();
    // A child of the same window, so it takes the same font and palette. It lives on the stack and
    // is destroyed before the window, which therefore never tries to delete it.
    QPushButton plain(focused.text(), &windowOf(*Fmain));
    plain.setGeometry(focused.geometry());
    plain.setAutoDefault(false);
    plain.show();
    EXPECT_EQ(focused.grab().toImage(), plain.grab().toImage());
}

TEST_F(View, aChooserBelongsToItsModeScreenAndStillStandsWhereTheCentringRulePutsIt) {
    enter(Fmain->Button2);
    // Opening the race left the menu, so it is shown again to open the arcade and its chooser as
    // well.
    Fmain->Show();
    program->click(Fmain->Button1);
    for (auto [chooser, mode] : {std::pair<TForm*, TForm*>{Form5, Form2}, {Form6, Form3}}) {
        SCOPED_TRACE(chooser->Caption.get());
        ASSERT_TRUE(chooser->Visible);
        QWindow* handle = windowOf(*chooser).windowHandle();
        // The native window exists only once the widget has been created on the platform, and the
        // tie to the mode screen is read from it.
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->transientParent(), windowOf(*mode).windowHandle());
        const QRect display = QGuiApplication::primaryScreen()->geometry();
        EXPECT_EQ(windowOf(*chooser).pos(), QPoint((display.width() - chooser->Width) / 2,
                                                   (display.height() - chooser->Height) / 2));
        // Hiding the mode screen leaves the chooser as it is.
        mode->Hide();
        EXPECT_TRUE(windowOf(*chooser).isVisible());
    }
}

TEST_F(View, zoomAndFullscreenAreReadAtStartAndWrittenWhenTheyChange) {
    press(*Form4, Qt::Key_Equal, kCtrl);
    press(*Form4, Qt::Key_Equal, kCtrl);
    // Read while the program still runs, so the change itself must have written the settings, not
    // the exit.
    EXPECT_EQ(loadSettings().zoom, 3);
    restart();
    EXPECT_EQ(program->app->view().zoom(), 3);
    EXPECT_EQ(windowOf(*Form4).size(), clientOf(*Form4) * 3);
    press(*Form4, Qt::Key_F11);
    EXPECT_TRUE(loadSettings().fullscreen);
    restart();
    EXPECT_TRUE(program->app->view().fullscreen());
    EXPECT_TRUE(windowOf(*Form4).isFullScreen());
    press(*Form4, Qt::Key_F11);
    // This run began in fullscreen, so the windowed size can only come from the stored zoom.
    EXPECT_EQ(windowOf(*Form4).size(), clientOf(*Form4) * 3);
    // The whole record is compared: writing zoom and fullscreen must leave the other fields at
    // these values.
    EXPECT_EQ(loadSettings(), (Settings{3, false, Settings::kMaxVolume, false}));
}

} // namespace
