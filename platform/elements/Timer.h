// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/Clock.h"
#include "platform/elements/Component.h"
#include "platform/elements/Property.h"

namespace platform {

// Calls OnTimer once per Interval while Enabled. Assigning Enabled the value
// it already has does nothing, so a running timer is not restarted; off and
// on again starts a fresh interval. A failing handler does not stop it.
class Timer : public Component {
public:
    Timer(TForm& owner, std::string name);
    ~Timer() override;
    const char* kind() const override { return "Timer"; }

    Property<bool> Enabled;
    Property<int> Interval{1000};
    Handler OnTimer;

    // The period the clock really runs it at.
    int effectivePeriod() const;

private:
    void restart();
    void halt();

    TimerId running_ = 0;
};

} // namespace platform
