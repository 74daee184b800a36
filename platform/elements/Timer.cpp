// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/elements/Timer.h"

#include "platform/base/Dispatcher.h"
#include "platform/base/Services.h"
#include "platform/elements/Form.h"

#include <algorithm>

namespace platform {

// Turns changes of Enabled and Interval into starting and stopping one timer on the services'
// clock. The hooks compare old and new values, so only a real change restarts it: raising Interval
// from 0 to 500 while Enabled starts it.
Timer::Timer(TForm& owner, std::string name) : Component(owner, std::move(name)) {
    Enabled.setHook([this](const bool& was) {
        if (was == Enabled) {
            return;
        }
        if (Enabled) {
            restart();
        } else {
            halt();
        }
    });
    Interval.setHook([this](const int& was) {
        if (was != Interval && Enabled) {
            restart();
        }
    });
}

Timer::~Timer() {
    halt();
}

int Timer::effectivePeriod() const {
    return std::max<int>(Interval, kMinTimerPeriodMs);
}

void Timer::restart() {
    // Stopping first keeps at most one clock timer per object. An Interval of 0 or less then
    // leaves none running, though Enabled stays true.
    halt();
    if (Interval <= 0) {
        return;
    }
    Services& services = Owner().services();
    running_ =
        services.clock().start(effectivePeriod(), [this, &dispatcher = services.dispatcher()] {
            if (OnTimer) {
                dispatcher.dispatch(OnTimer, true);
            }
        });
}

void Timer::halt() {
    if (running_ != 0) {
        Owner().services().clock().stop(running_);
        running_ = 0;
    }
}

} // namespace platform
