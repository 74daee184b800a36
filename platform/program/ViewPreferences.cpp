// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/ViewPreferences.h"

#include "platform/program/Preferences.h"
#include "platform/store/Settings.h"

#include <algorithm>

namespace platform {

// Holds the view mode and takes both setters and the view keys through set(), which clamps the
// zoom, drops a call that changes nothing, then stores, redraws and saves. restore() goes round
// set(): it neither clamps nor saves, and redraws only for a zoom other than 1 or for fullscreen.
void ViewPreferences::restore(int zoom, bool fullscreen) {
    mode_ = {zoom, fullscreen};
    if (zoom != 1 || fullscreen) {
        changed_();
    }
}

void ViewPreferences::setZoom(int zoom) {
    set(zoom, mode_.fullscreen);
}

void ViewPreferences::setFullscreen(bool fullscreen) {
    set(mode_.zoom, fullscreen);
}

void ViewPreferences::set(int zoom, bool fullscreen) {
    zoom = std::clamp(zoom, Settings::kMinZoom, Settings::kMaxZoom);
    if (zoom == mode_.zoom && fullscreen == mode_.fullscreen) {
        return;
    }
    // Stored before changed_(), because the screens read this same object by reference when they
    // rescale.
    mode_ = {zoom, fullscreen};
    changed_();
    kept_.keepView(zoom, fullscreen);
}

void ViewPreferences::viewKey(ViewKey key) {
    if (key == ViewKey::Fullscreen) {
        setFullscreen(!mode_.fullscreen);
    }
    // Fullscreen takes the largest zoom that fits: a zoom key there would
    // change nothing the player sees.
    else if (!mode_.fullscreen) {
        setZoom(key == ViewKey::ZoomIn    ? mode_.zoom + 1
                : key == ViewKey::ZoomOut ? mode_.zoom - 1
                                          : 1);
    }
}

} // namespace platform
