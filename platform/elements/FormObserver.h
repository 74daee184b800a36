// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

class Control;

// Whatever shows a screen to the player hears of its changes through this:
// the screen and its elements only announce, and never see who listens.
class FormObserver {
public:
    // Caption, outer size or title-bar buttons.
    virtual void formChanged() = 0;
    // Made visible and active, or hidden.
    virtual void formShown() = 0;
    virtual void formHidden() = 0;
    // Shown already, and asked to the front.
    virtual void formRaised() = 0;
    virtual void controlChanged(const Control& control) = 0;

protected:
    ~FormObserver() = default;
};

} // namespace platform
