// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace platform {

// What the X11 window manager in charge is asked, read from
// _NET_SUPPORTING_WM_CHECK; off X11 (Wayland, offscreen) nothing is asked.
enum class CloseAsking {
    // The window manager closes a window whatever its hints say (xfwm4 and
    // most others), and draws a close button where the close function is on.
    Never,
    // icewm, metacity and its kin read the close function from the title
    // bar's buttons and refuse Alt+F4 and a taskbar's close where it is off.
    // metacity, mutter, marco and muffin then draw a close button that
    // cannot be avoided; icewm takes a window option not to.
    Ask,
    AskAndHideUnderIcewm,
};

CloseAsking closeAsking();

// icewm takes its window option from the root window (and removes it) for
// the windows it manages from then on, so it is said again before each
// mapping.
void noCloseButtonUnderIcewm(QWidget& window);

} // namespace platform
