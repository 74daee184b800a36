// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include "platform/base/Errors.h"
#include "platform/elements/Timer.h"

#include <functional>

using namespace platform;

namespace {

// Counts the ticks of two timers on a small test form while the tests move time with advance(),
// which pins down when a timer starts, restarts and stops. The fixture makes the form before each
// test, and the tests reach it through a global pointer. Tick is switched and changed by the
// tests; Fast runs on its layout's settings alone.
class TickerScreen : public TForm {
public:
    explicit TickerScreen(Services& services)
        : TForm(services, "tests/fixtures/layouts/Ticker.json") {
        bind<TickerScreen>({
            {"TickTimer", &TickerScreen::TickTimer},
            {"FastTimer", &TickerScreen::FastTimer},
        });
    }

    Timer Tick{*this, "Tick"};
    Timer Fast{*this, "Fast"}; // enabled by its layout, 40 ms

    void TickTimer() {
        // Counted before the hook runs, so a tick whose hook throws still counts.
        ++ticks;
        if (duringTick) {
            duringTick();
        }
    }
    void FastTimer() { ++fastTicks; }

    int ticks = 0;
    int fastTicks = 0;
    std::function<void()> duringTick;
};

TickerScreen* Ticker = nullptr;

class TimerRules : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        program.app->screens().CreateForm(Ticker);
    }
    Timer& tick() { return Ticker->Tick; }
    int ticks() const { return Ticker->ticks; }
};

TEST_F(TimerRules, timerWithoutIntervalTicksOnceASecondOnlyWhileEnabled) {
    EXPECT_EQ(tick().Interval, 1000);
    advance(5000);
    EXPECT_EQ(ticks(), 0);
    tick().Enabled = true;
    // The 5000 ms spent disabled do not count: the first tick is due 1000 ms after enabling, so
    // 999 brings none.
    advance(999);
    EXPECT_EQ(ticks(), 0);
    advance(1);
    EXPECT_EQ(ticks(), 1);
    advance(2000);
    EXPECT_EQ(ticks(), 3);
    tick().Enabled = false;
    advance(5000);
    EXPECT_EQ(ticks(), 3);
}

TEST_F(TimerRules, timerEnabledByItsLayoutRunsAtTheLayoutsInterval) {
    advance(40);
    EXPECT_EQ(Ticker->fastTicks, 1);
    advance(400);
    EXPECT_EQ(Ticker->fastTicks, 11);
}

TEST_F(TimerRules, enablingARunningTimerKeepsItsPhase) {
    tick().Enabled = true;
    advance(600);
    // Must not begin the interval anew: 600 + 400 ms make the first tick, where a restart would
    // put it at 1600.
    tick().Enabled = true;
    advance(400);
    EXPECT_EQ(ticks(), 1);
}

TEST_F(TimerRules, offAndOnAgainStartsAFreshInterval) {
    tick().Enabled = true;
    advance(600);
    tick().Enabled = false;
    tick().Enabled = true;
    advance(400);
    EXPECT_EQ(ticks(), 0);
    advance(600);
    EXPECT_EQ(ticks(), 1);
}

TEST_F(TimerRules, intervalsBelowTheMinimumRunAtTheMinimumPeriod) {
    struct Case {
        int interval;
        int period;
    };
    // Both sides of the limit of 15: intervals 1, 14 and 15 run at 15 ms, 16 at 16.
    for (const Case c : {Case{1, kMinTimerPeriodMs}, Case{kMinTimerPeriodMs - 1, kMinTimerPeriodMs},
                         Case{kMinTimerPeriodMs, kMinTimerPeriodMs},
                         Case{kMinTimerPeriodMs + 1, kMinTimerPeriodMs + 1}}) {
        SCOPED_TRACE(c.interval);
        // Stopped first, so that each case counts from the enabling below.
        tick().Enabled = false;
        Ticker->ticks = 0;
        tick().Interval = c.interval;
        tick().Enabled = true;
        advance(c.period - 1);
        EXPECT_EQ(ticks(), 0);
        advance(1);
        EXPECT_EQ(ticks(), 1);
        advance(3 * c.period);
        EXPECT_EQ(ticks(), 4);
    }
    EXPECT_EQ(kMinTimerPeriodMs, 15);
}

TEST_F(TimerRules, changingTheIntervalRestartsARunningTimerAndStartsNoStoppedOne) {
    tick().Enabled = true;
    advance(600);
    tick().Interval = 500;
    // The new interval counts from the change at 600 ms, so the tick comes at 1100.
    advance(499);
    EXPECT_EQ(ticks(), 0);
    advance(1);
    EXPECT_EQ(ticks(), 1);
    advance(500);
    EXPECT_EQ(ticks(), 2);

    tick().Enabled = false;
    tick().Interval = 100;
    advance(1000);
    EXPECT_EQ(ticks(), 2);
}

TEST_F(TimerRules, failingTickIsReportedAndTheTimerKeepsRunning) {
    Ticker->duringTick = [] { throw FileOpenError("/nowhere/car.bmp"); };
    tick().Enabled = true;
    advance(3000);
    EXPECT_EQ(ticks(), 3);
    EXPECT_TRUE(tick().Enabled);
    // Stops here on an empty list, as front() needs an element.
    ASSERT_FALSE(program.reporter.errors.empty());
    EXPECT_EQ(program.reporter.errors.front().text, "Cannot open file /nowhere/car.bmp.");
}

} // namespace
