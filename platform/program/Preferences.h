// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/store/Settings.h"

namespace platform {

// The player's preferences in the settings file, written through the kept
// files' writer: each change keeps its own settings and leaves the rest as
// the file has them.
Settings loadPreferences();
void keepView(int zoom, bool fullscreen);
void keepSound(int volume, bool muted);

} // namespace platform
