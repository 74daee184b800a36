// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include "platform/view/FormView.h"

#include <QImage>
#include <QTest>

#include "screens/Unit1.h"
#include "screens/Unit4.h"

#include <string>

using namespace platform;

namespace {

// Plays the intro on the manual clock and checks where its title pieces stand, which sound is
// heard and which timers run. The name shows for 1350 ms and the next label for 1000 ms, then a
// fast timer moves the title in piece by piece. Further tests leave early by a click on the
// background or on a title piece, which differ in whether the sequence goes on behind the menu.
// The last one counts coloured pixels in the drawn window.
constexpr int kFastTick = kMinTimerPeriodMs;
constexpr int kNameShown = 1350;
constexpr int kPresentsShown = 1000;

} // namespace

class Intro : public ProgramTest {
protected:
    // Can be bound here because the base class, and with it the program that creates the form, is
    // constructed before this member.
    TForm4& intro = *Form4;

    // Which intro sound is playing: 1, 2, 3, or 0 for none.
    int playing() const {
        // Asked in order, so the lowest number wins if two sounds overlap: an answer of 2 also
        // says that the first is no longer playing.
        if (intro.MediaPlayer1.Playing()) {
            return 1;
        }
        if (intro.MediaPlayer2.Playing()) {
            return 2;
        }
        return intro.MediaPlayer3.Playing() ? 3 : 0;
    }
    void toTheFirstFastTick() { advance(kNameShown + kPresentsShown); }
};

TEST_F(Intro, theMakersNameThenPresentsThenTheTitleFliesInWithItsThreeSounds) {
    EXPECT_TRUE(intro.Visible);
    EXPECT_TRUE(intro.Label1.Visible);
    EXPECT_TRUE(intro.Label6.Visible);
    EXPECT_FALSE(intro.Label2.Visible);
    EXPECT_TRUE(intro.Timer1.Enabled);

    // One millisecond short of the timer's period, then exactly on it: the name is still there at
    // 1349 ms and gone at 1350.
    advance(kNameShown - 1);
    EXPECT_TRUE(intro.Label6.Visible);
    advance(1);
    EXPECT_FALSE(intro.Label1.Visible);
    EXPECT_FALSE(intro.Label6.Visible);
    EXPECT_TRUE(intro.Label2.Visible);
    EXPECT_FALSE(intro.Timer1.Enabled);
    EXPECT_TRUE(intro.Timer3.Enabled);

    advance(kPresentsShown);
    EXPECT_TRUE(intro.Timer2.Enabled);
    EXPECT_TRUE(intro.Label2.Visible); // until the first fast tick
    EXPECT_EQ(playing(), 0);

    struct Frame {
        int tick;
        int zTop;
        int vortanLeft;
        int ninetyNineTop;
        int sound;
    };
    // The pieces move one after another. Z drops 20 a tick from -110 and reaches 10 at tick 6,
    // where VORTAN begins to move 30 a tick from -340, reaching 80 at tick 19. There 99 begins to
    // rise 25 a tick from 336 and stops at 211 on tick 23; tick 24 shows that it stays. The sound
    // changes on ticks 6 and 19, as the next piece sets off.
    const Frame frames[] = {
        {1, -90, -340, 336, 1}, {5, -10, -340, 336, 1}, {6, 10, -310, 336, 2},
        {7, 10, -280, 336, 2},  {18, 10, 50, 336, 2},   {19, 10, 80, 311, 3},
        {20, 10, 80, 286, 3},   {23, 10, 80, 211, 3},   {24, 10, 80, 211, 3},
    };
    int tick = 0;
    for (const Frame& f : frames) {
        // Advances only by the difference from the row before, so the rows must be in rising tick
        // order: from 7 to 18 is 11 periods.
        advance(kFastTick * (f.tick - tick));
        tick = f.tick;
        SCOPED_TRACE("fast tick " + std::to_string(tick));
        EXPECT_FALSE(intro.Label2.Visible);
        EXPECT_EQ(intro.Label4.Top, f.zTop);
        EXPECT_EQ(intro.Label5.Left, f.vortanLeft);
        EXPECT_EQ(intro.Label3.Top, f.ninetyNineTop);
        EXPECT_EQ(playing(), f.sound);
    }

    // The last sound plays to its end; the first two were cut off and stay
    // silent for good, as the fast timer ticks on idly.
    advance(5000);
    EXPECT_EQ(playing(), 0);
    EXPECT_TRUE(intro.MediaPlayer3.AtEnd());
    EXPECT_FALSE(intro.MediaPlayer1.AtEnd());
    EXPECT_FALSE(intro.MediaPlayer2.AtEnd());
    EXPECT_TRUE(intro.Timer2.Enabled);
    EXPECT_TRUE(intro.Timer3.Enabled);
    EXPECT_EQ(intro.Label4.Left, 84);
    EXPECT_EQ(intro.Label4.Top, 10);
    EXPECT_EQ(intro.Label5.Left, 80);
    EXPECT_EQ(intro.Label5.Top, 104);
    EXPECT_EQ(intro.Label3.Left, 156);
    EXPECT_EQ(intro.Label3.Top, 211);
    EXPECT_TRUE(intro.Visible);
}

TEST_F(Intro, aBackgroundClickBeforeTheFirstTickStopsTheSequenceForGood) {
    advance(kNameShown - 10);
    program.clickBackground(intro);
    EXPECT_FALSE(intro.Visible);
    EXPECT_TRUE(Fmain->Visible);
    EXPECT_FALSE(intro.Timer1.Enabled);

    // Far longer than the whole intro takes, yet the name is still up and Z has not left its
    // starting top of -110.
    advance(20000);
    EXPECT_TRUE(intro.Label6.Visible);
    EXPECT_FALSE(intro.Timer3.Enabled);
    EXPECT_EQ(intro.Label4.Top, -110);
    EXPECT_EQ(intro.MediaPlayer1.Position(), 0);
    EXPECT_FALSE(intro.Visible);
}

TEST_F(Intro, leavingAfterTheNameHasGoneLetsTheTitleFlyInHiddenWithItsSounds) {
    advance(kNameShown + 10); // "PRESENTS"
    program.clickBackground(intro);
    EXPECT_FALSE(intro.Visible);
    EXPECT_TRUE(Fmain->Visible);

    // The click came at 1360 ms, when Timer1 had already done its work and handed over to Timer3,
    // which keeps running. This brings the clock to 2360 ms plus two fast ticks, early in the
    // flight, with the first sound on.
    advance(kPresentsShown + kFastTick * 2);
    EXPECT_EQ(playing(), 1);
    advance(5000);
    // The peak covers everything written since the program started, as it has not been taken
    // before.
    EXPECT_GT(program.speaker->takePeak(), 0.05f);
    EXPECT_TRUE(intro.MediaPlayer3.AtEnd());
    EXPECT_EQ(intro.Label3.Top, 211);
    EXPECT_FALSE(intro.Visible);
}

// Each case on a program of its own.
class IntroExits : public ::testing::Test {};

TEST_F(IntroExits, aTitleClickAtTheStartLeavesEveryTimerRunning) {
    // Pointers to members, since each round builds a new program and with it a new form to apply
    // them to.
    for (Label TForm4::*piece : {&TForm4::Label3, &TForm4::Label4, &TForm4::Label5}) {
        Program program;
        ASSERT_TRUE(program.started());
        TForm4& intro = *Form4;
        SCOPED_TRACE((intro.*piece).Caption.get());
        program.click(intro.*piece);
        EXPECT_FALSE(intro.Visible);
        EXPECT_TRUE(Fmain->Visible);
        EXPECT_TRUE(intro.Timer1.Enabled);
        // Timer1 was left on, so the full 2350 ms of waiting and then the flight still happen
        // behind the menu.
        program.advance(kNameShown + kPresentsShown + 1000);
        EXPECT_EQ(intro.Label3.Top, 211);
        EXPECT_FALSE(intro.Visible);
        EXPECT_GT(program.speaker->takePeak(), 0.05f) << "its sounds are heard over the menu";
    }
}

// Real clicks on the window: the name's labels swallow clicks, the top rows
// of "Z" belong to it, the rest is background.
TEST_F(IntroExits, clicksOnTheWindowGoToTheTopmostLabelUnderThePointer) {
    // Timer1 tells which handler took the click: leaving by the background stops it, leaving by a
    // title piece does not.
    struct Case {
        const char* where;
        QPoint at;
        bool leaves;
        bool timer1StaysOn;
    };
    // The title pieces are still at their starting places, mostly outside the window. Z begins at
    // -110, so a click at y 0 lands 110 rows down in its label, and 336 is the very first row of
    // 99.
    const Case cases[] = {
        {"ZEBRANO", QPoint(200, 120), false, true},
        {"top rows of Z", QPoint(100, 0), true, true},
        {"bottom rows of 99", QPoint(170, 336), true, true},
        {"background", QPoint(20, 300), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Program program;
        ASSERT_TRUE(program.started());
        TForm4& intro = *Form4;
        QTest::mouseClick(viewOf(intro).window(), Qt::LeftButton, {}, c.at);
        EXPECT_EQ(intro.Visible, !c.leaves);
        EXPECT_EQ(Fmain->Visible, c.leaves);
        EXPECT_EQ(intro.Timer1.Enabled, c.timer1StaysOn);
    }
}

namespace {

// Pixels of exactly `colour` inside the label's rectangle, as the window draws it.
int pixelsOf(const QImage& frame, const Label& label, QColor colour) {
    int count = 0;
    // Cut to the frame, since a label may reach past the window's edge and pixels outside the
    // image can't be read. A label wholly outside gives an empty area and a count of 0.
    const QRect area = QRect(label.Left, label.Top, label.Width, label.Height) & frame.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Only exact matches count, so any smoothed letter edges are left out; the tests
            // therefore ask for a minimum, not an exact number.
            count += frame.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST_F(Intro, eachTitlePieceIsDrawnInItsColourWhereItStands) {
    QImage frame = viewOf(intro).window()->grab().toImage();
    const QColor blue(0, 0, 255), green(0, 128, 0), aqua(0, 255, 255), white(255, 255, 255);
    EXPECT_GT(pixelsOf(frame, intro.Label6, blue), 500) << "ZEBRANO";
    EXPECT_GT(pixelsOf(frame, intro.Label1, blue), 200) << "STUDIO";

    // The last piece lands on fast tick 23, so after 40 all three stand still.
    advance(kNameShown + kPresentsShown + 40 * kFastTick);
    frame = viewOf(intro).window()->grab().toImage();
    EXPECT_EQ(pixelsOf(frame, intro.Label6, blue), 0) << "the name has gone";
    EXPECT_GT(pixelsOf(frame, intro.Label4, green), 500) << "Z";
    EXPECT_GT(pixelsOf(frame, intro.Label5, aqua), 2000) << "VORTAN";
    EXPECT_GT(pixelsOf(frame, intro.Label3, white), 800) << "99";
    // Transparent labels: the black screen shows around the letters.
    EXPECT_EQ(frame.pixelColor(intro.Label5.Left + 1, intro.Label5.Top + 1), QColor(Qt::black));
}
