// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/Preferences.h"

namespace platform {

// Hands reads to the settings store and makes each change through a callback that sets just its
// own two fields, leaving the rest as they were.
Settings loadPreferences() {
    return loadSettings();
}

void keepView(int zoom, bool fullscreen) {
    changeSettings([zoom, fullscreen](Settings& s) {
        s.zoom = zoom;
        s.fullscreen = fullscreen;
    });
}

void keepSound(int volume, bool muted) {
    changeSettings([volume, muted](Settings& s) {
        s.volume = volume;
        s.mute = muted;
    });
}

} // namespace platform
