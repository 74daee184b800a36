// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/store/Settings.h"

namespace platform {

// The player's preferences in the settings file, written through the kept
// files' writer. Every write carries all of this copy's changes not yet on
// the disk (see SettingsKeeper), so none is lost to a newer one or to a
// failed write, which is tried again a while later; settings this copy
// left alone stay as the file has them, and so does one another copy
// changed after this one did (each change carries the wall clock's time).
class Preferences {
public:
    Settings load() const { return loadSettings(); }
    void keepView(int zoom, bool fullscreen) {
        keeper_.change({.zoom = zoom, .fullscreen = fullscreen});
    }
    void keepSound(int volume, bool muted) { keeper_.change({.volume = volume, .mute = muted}); }
    // At the program's end, while the writer still runs: a write that failed
    // is tried once more.
    void retry() { keeper_.retry(); }

private:
    SettingsKeeper keeper_;
};

} // namespace platform
