// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/ErrorReporter.h"

namespace platform {

// The game's own reporter: the window system's message boxes.
class MessageBoxReporter : public ErrorReporter {
public:
    void showError(const std::string& title, const std::string& text) override;
    void showFatal(const std::string& title, const std::string& text) override;
};

} // namespace platform
