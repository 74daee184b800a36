// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/view/Toolkit.h"

#include <gtest/gtest.h>

#include <string>

using platform::WindowSystem;

namespace {

// Runs a table of requested platform names and server availability through chooseWindowSystem,
// passing the presence of X and Wayland as plain flags.
TEST(WindowSystemChoice, anXServerThatAnswersWinsUnlessThePlayerNamedAnother) {
    struct Case {
        const char* requested;
        bool x;
        bool wayland;
        WindowSystem chosen;
    };
    // A named platform whose server is missing gives None, with no fallback: "wayland" with only X
    // present fails, while "offscreen" needs neither.
    const Case cases[] = {
        // Unasked: X first, through Xwayland on a Wayland desktop too.
        {"", true, false, WindowSystem::X11},
        {"", true, true, WindowSystem::X11},
        {"", false, true, WindowSystem::Wayland},
        {"", false, false, WindowSystem::None},
        // The player's word stands, where it can work.
        {"wayland", true, true, WindowSystem::AsRequested},
        {"xcb", true, true, WindowSystem::AsRequested},
        {"offscreen", false, false, WindowSystem::AsRequested},
        {"wayland", true, false, WindowSystem::None},
        {"xcb", false, true, WindowSystem::None},
    };
    for (const Case& c : cases) {
        // All rows share one check, so the trace identifies the failing one; the second row reads
        // "QT_QPA_PLATFORM=, X, Wayland".
        SCOPED_TRACE(std::string("QT_QPA_PLATFORM=") + c.requested + (c.x ? ", X" : "") +
                     (c.wayland ? ", Wayland" : ""));
        // EXPECT rather than ASSERT, so a mismatch doesn't hide later rows.
        EXPECT_EQ(platform::chooseWindowSystem(c.requested, c.x, c.wayland), c.chosen);
    }
}

} // namespace
