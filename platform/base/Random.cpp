// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/Random.h"

#include <algorithm>

namespace platform {

// Draws come from the replacement source if one is set, clamped into range, otherwise from the
// generator that randomize reseeds.
int Random::draw(int n) {
    if (n < 1) {
        return 0;
    }
    if (source_) {
        return std::clamp(source_(n), 0, n - 1);
    }
    return std::uniform_int_distribution<int>(0, n - 1)(generator_);
}

void Random::randomize() {
    generator_.seed(static_cast<std::mt19937::result_type>(clock_.seed()));
}

} // namespace platform
