// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/store/KeptFile.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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

// When each setting was last changed, in milliseconds of the wall clock
// since 1970: the one clock every copy of the game shares. 0 for a setting
// never stamped (a file from before the stamps, or one saved whole).
struct SettingsStamps {
    std::int64_t zoom = 0;
    std::int64_t fullscreen = 0;
    std::int64_t volume = 0;
    std::int64_t mute = 0;

    bool operator==(const SettingsStamps&) const = default;
};

struct StampedSettings {
    Settings settings;
    SettingsStamps stamps;
};

// Some settings set anew; one left empty stays as it is.
struct SettingsChange {
    // Initialised, so a change may name only the settings it sets.
    std::optional<int> zoom = {};
    std::optional<bool> fullscreen = {};
    std::optional<int> volume = {};
    std::optional<bool> mute = {};
    // When each of those was set.
    SettingsStamps at = {};

    bool empty() const { return !zoom && !fullscreen && !volume && !mute; }
    Settings appliedTo(Settings settings) const;
    // Over what a file holds, setting by setting: a setting the file has
    // from a later change than this one's stays as the file has it.
    StampedSettings appliedTo(StampedSettings there) const;
    // The newer one's settings win.
    void add(const SettingsChange& newer);
    // Lets go of the settings `written` holds as this one does, stamp and all.
    void remove(const SettingsChange& written);
};

// One "name value" line per setting, every setting exactly once, with the
// time of its change after the value where it is known ("zoom 2
// 1766041234567"). Anything else, a value out of range included, makes the
// whole file count for nothing: a half-read file would mix the player's
// choice with defaults.
std::optional<Settings> parseSettings(std::string_view text);
std::optional<StampedSettings> parseStampedSettings(std::string_view text);
std::string formatSettings(const Settings& settings);
// Only the stamped settings carry their time: a file with none stamped
// reads as formatSettings writes it.
std::string formatStampedSettings(const StampedSettings& settings);

// The defaults when there is no file or it is broken.
Settings loadSettings();
// The whole file at once. False when it could not be written. While the
// event loop runs it is written in the background (see keepFile).
bool saveSettings(const Settings& settings);

// This copy's settings changes on their way to the file. Every write puts
// all the changes not yet on the disk over the file as it is when the write
// runs: a write that waits its turn and gives way to a newer one, or fails
// (a full disk, another copy holding the lock past the writer's patience),
// loses nothing, as the next one carries its changes too, and a failed one
// is tried again by itself a while later; what another copy changed
// meanwhile in settings this one left alone stays, and so does a setting
// another copy changed after this one did: a late retry never undoes a
// newer change.
class SettingsKeeper {
public:
    // Milliseconds since 1970, for the stamps.
    using WallClock = std::function<std::int64_t()>;

    SettingsKeeper();
    explicit SettingsKeeper(WallClock wallClock);

    // Takes the change in and writes (see keepFile for what true means).
    bool change(const SettingsChange& change);
    // At the program's end, while its writer still runs: one more write
    // when changes are still not on the disk.
    void retry();
    // Whether every change taken in is on the disk.
    bool allWritten() const;

private:
    struct Unwritten;
    // Also from the writer's thread, after the keeper may be gone.
    static bool write(const std::shared_ptr<Unwritten>& unwritten, std::chrono::milliseconds after);

    WallClock wallClock_;
    std::shared_ptr<Unwritten> unwritten_;
};

// The file itself.
KeptFile settingsFile();

} // namespace platform
