// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/Clock.h"

#include <functional>
#include <random>

namespace platform {

// The program's one source of random draws.
class Random {
public:
    explicit Random(Clock& clock) : clock_(clock) {}

    // A uniform integer from 0 to n - 1 (0 when n < 1).
    int draw(int n);
    // Seeds the generator from the clock.
    void randomize();
    // Tests may decide the draws.
    void setSource(std::function<int(int)> source) { source_ = std::move(source); }

private:
    Clock& clock_;
    std::mt19937 generator_;
    std::function<int(int)> source_;
};

} // namespace platform
