// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Interval requests below this run at this period, as the classic desktop's
// timer service did; it keeps the 1 ms animation timers at their intended pace.
constexpr int kMinTimerPeriodMs = 15;

using TimerId = std::uint64_t;

// The one source of time and of periodic callbacks. The real clock rides on the
// toolkit's event loop; tests use a manual clock that fires due ticks on request.
class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since some fixed start; only the platform reads it.
    virtual std::int64_t now() const = 0;

    // Calls `fire` every `periodMs` (already clamped by the caller) until
    // stopped. The first call comes one full period after starting.
    virtual TimerId start(int periodMs, std::function<void()> fire) = 0;
    virtual void stop(TimerId id) = 0;

    // A value to seed the random generator with at start-up.
    virtual std::uint64_t seed() const = 0;
};

} // namespace platform
