// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace platform {

// Where failures reach the player: a message box in the game, a record in tests.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    // A failure inside a handler: stop icon, OK button. Returns when dismissed.
    virtual void showError(const std::string& title, const std::string& text) = 0;
    // A failure that ends the program before any screen is shown.
    virtual void showFatal(const std::string& title, const std::string& text) = 0;
};

} // namespace platform
