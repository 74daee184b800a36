// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/store/KeptFile.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What the player set and the game remembers, in the config folder.
struct Settings {
    static constexpr int kMinZoom = 1;
    static constexpr int kMaxZoom = 4;
    // In tenths.
    static constexpr int kMaxVolume = 10;

    int zoom = kMinZoom;
    bool fullscreen = false;
    int volume = kMaxVolume;
    bool mute = false;

    bool operator==(const Settings&) const = default;
};

// One "name value" line per setting, every setting exactly once. Anything
// else, a value out of range included, makes the whole file count for
// nothing: a half-read file would mix the player's choice with defaults.
std::optional<Settings> parseSettings(std::string_view text);
std::string formatSettings(const Settings& settings);

// The defaults when there is no file or it is broken.
Settings loadSettings();
// False when the file could not be written; the game goes on as set. While
// the event loop runs it is written in the background (see keepFile).
bool saveSettings(const Settings& settings);
// Changes some settings and keeps the rest as the file has them now, which
// another copy of the game may have written since this one read it.
bool changeSettings(const std::function<void(Settings&)>& change);

// For tests: the file itself.
KeptFile settingsFile();

} // namespace platform
