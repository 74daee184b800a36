// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/input/KeyMap.h"
#include "platform/view/FormView.h"

#include <functional>

namespace platform {
class Preferences;
}

namespace platform {

// How every screen is shown, beyond the described game: zoomed by a whole
// factor, or each filling the display. Both are remembered in the settings
// file; the keys that change them work on every screen.
class ViewPreferences {
public:
    // `changed` redraws the screens at the new mode.
    ViewPreferences(Preferences& kept, std::function<void()> changed)
        : kept_(kept), changed_(std::move(changed)) {}

    const ViewMode& mode() const { return mode_; }
    int zoom() const { return mode_.zoom; }
    bool fullscreen() const { return mode_.fullscreen; }
    void setZoom(int zoom);
    void setFullscreen(bool fullscreen);
    // What the keys for these do.
    void viewKey(ViewKey key);
    // As the settings file has them, at start: nothing is written.
    void restore(int zoom, bool fullscreen);

private:
    void set(int zoom, bool fullscreen);

    Preferences& kept_;
    std::function<void()> changed_;
    ViewMode mode_;
};

} // namespace platform
