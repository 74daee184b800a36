// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/Clock.h"

#include <QElapsedTimer>

#include <map>
#include <memory>

class QTimer;

namespace platform {

// Time and ticks from the toolkit's event loop; precise timers, since the
// game tick is 40 ms and the pace of the game depends on it.
class RealClock : public Clock {
public:
    RealClock();
    ~RealClock() override;

    std::int64_t now() const override;
    TimerId start(int periodMs, std::function<void()> fire) override;
    void stop(TimerId id) override;
    std::uint64_t seed() const override;

private:
    QElapsedTimer elapsed_;
    std::map<TimerId, QTimer*> timers_;
    TimerId next_ = 1;
};

} // namespace platform
