// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/store/KeptFile.h"
#include "platform/store/Settings.h"

#include <filesystem>
#include <system_error>

inline void forgetSettings() {
    std::error_code ignored;
    std::filesystem::remove(platform::settingsFile().path(), ignored);
}

// What the player last set is kept only by the tests that set it.
struct NoSettings {
    NoSettings() { forgetSettings(); }
    ~NoSettings() { forgetSettings(); }
};
