// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include "platform/view/FormView.h"

#include <QApplication>
#include <QTest>

#include "game/Unit2.h"
#include "screens/Unit1.h"
#include "screens/Unit7.h"

using namespace platform;

namespace {

// Follows the banner and the tune of the victory screen through a win, the way back to the menu
// and a second win. win() brings the screen up, advance() moves time, and the tests read Label1
// and MediaPlayer1. The banner loses 2 px a tick from 496, and Timer1 runs on while the screen is
// hidden, so expected positions count ticks from the first win.
constexpr int kScrollPeriod = kMinTimerPeriodMs;
constexpr int kBannerCycleTicks = 490;

} // namespace

class Victory : public ProgramTest {
protected:
    // Bound while the fixture is being built, so Form7 must be set before SetUp() runs.
    TForm7& victory = *Form7;

    // What the race does when its fiftieth car has passed.
    void win() {
        Form2->Hide();
        // On a second win the timer already runs, and this keeps its phase.
        victory.Timer1.Enabled = true;
        victory.Show();
    }
};

TEST_F(Victory, theBannerScrollsTwoPixelsATickAndWrapsEvery490Ticks) {
    win();
    EXPECT_EQ(victory.Label1.Left, 496);
    advance(kScrollPeriod);
    EXPECT_EQ(victory.Label1.Left, 494);
    // 489 ticks so far: 496 - 978 = -482. The next one wraps.
    advance(kScrollPeriod * 488);
    EXPECT_EQ(victory.Label1.Left, -482);
    advance(kScrollPeriod);
    EXPECT_EQ(victory.Label1.Left, 496);
    advance(kScrollPeriod * kBannerCycleTicks);
    EXPECT_EQ(victory.Label1.Left, 496);
}

TEST_F(Victory, backToTheMenuStopsTheTuneButTheBannerScrollsOnHidden) {
    win();
    EXPECT_TRUE(victory.MediaPlayer1.Playing());
    advance(kScrollPeriod * 10);
    click(victory.Button1);
    EXPECT_FALSE(victory.Visible);
    EXPECT_TRUE(Fmain->Visible);
    EXPECT_FALSE(victory.MediaPlayer1.Playing());
    advance(kScrollPeriod * 10);
    EXPECT_EQ(victory.Label1.Left, 496 - 40);
}

TEST_F(Victory, aSecondWinResumesTheTuneUnlessItHadPlayedToItsEnd) {
    win();
    advance(3000);
    click(victory.Button1);
    const auto stoppedAt = victory.MediaPlayer1.Position();
    ASSERT_GT(stoppedAt, 2000);

    win();
    EXPECT_EQ(victory.MediaPlayer1.Position(), stoppedAt);
    EXPECT_TRUE(victory.MediaPlayer1.Playing());
    // The running timer is not restarted: the banner goes on from where it is.
    advance(victory.MediaPlayer1.Length());
    EXPECT_TRUE(victory.MediaPlayer1.AtEnd());
    click(victory.Button1);

    win();
    EXPECT_TRUE(victory.MediaPlayer1.Playing());
    EXPECT_LT(victory.MediaPlayer1.Position(), 100);
}

TEST_F(Victory, aSecondWinDoesNotRestartTheScrollTimersPeriod) {
    win();
    advance(kScrollPeriod * 3 + 5);
    click(victory.Button1);
    win();
    // 50 ms had passed, so 10 more complete the fourth tick, 8 px in all; a restarted period would
    // give three.
    advance(kScrollPeriod - 5);
    EXPECT_EQ(victory.Label1.Left, 496 - 8);
}

TEST_F(Victory, theButtonHasTheFocusSoEnterOrSpaceGoesBackToTheMenu) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "Space");
        win();
        QApplication::setActiveWindow(viewOf(victory).window());
        QWidget* button = viewOf(victory).widgetFor(victory.Button1);
        ASSERT_EQ(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), button) << "nothing else takes the focus";
        QTest::keyClick(button, key);
        EXPECT_FALSE(victory.Visible);
        EXPECT_TRUE(Fmain->Visible);
        // Hidden so that the check for the second key cannot pass on the first key's result.
        Fmain->Hide();
    }
}
