// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/Settings.h"

#include "platform/store/KeptWriter.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <mutex>

namespace platform {

namespace {

constexpr const char* kSettingsFile = "settings";
constexpr std::size_t kSettingsLimit = 256;

std::optional<int> number(std::string_view text, int least, int most) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least ||
        value > most) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<Settings> parseSettings(std::string_view text) {
    std::map<std::string_view, std::string_view> values;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt; // cut short
        }
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) {
            return std::nullopt;
        }
        if (!values.emplace(line.substr(0, space), line.substr(space + 1)).second) {
            return std::nullopt;
        }
    }
    if (values.size() != 4) {
        return std::nullopt;
    }
    const auto zoom = number(values["zoom"], Settings::kMinZoom, Settings::kMaxZoom);
    const auto fullscreen = number(values["fullscreen"], 0, 1);
    const auto volume = number(values["volume"], 0, Settings::kMaxVolume);
    const auto mute = number(values["mute"], 0, 1);
    if (!zoom || !fullscreen || !volume || !mute) {
        return std::nullopt;
    }
    return Settings{*zoom, *fullscreen == 1, *volume, *mute == 1};
}

std::string formatSettings(const Settings& s) {
    return "zoom " + std::to_string(s.zoom) + "\nfullscreen " + std::to_string(int(s.fullscreen)) +
           "\nvolume " + std::to_string(s.volume) + "\nmute " + std::to_string(int(s.mute)) + "\n";
}

KeptFile settingsFile() {
    return KeptFile(XdgFolder::Config, kSettingsFile, kSettingsLimit);
}

Settings loadSettings() {
    const auto text = settingsFile().read();
    return text ? parseSettings(*text).value_or(Settings{}) : Settings{};
}

bool saveSettings(const Settings& settings) {
    return keepFile(settingsFile(), [text = formatSettings(settings)](
                                        const std::optional<std::string>&) { return text; });
}

Settings SettingsChange::appliedTo(Settings s) const {
    s.zoom = zoom.value_or(s.zoom);
    s.fullscreen = fullscreen.value_or(s.fullscreen);
    s.volume = volume.value_or(s.volume);
    s.mute = mute.value_or(s.mute);
    return s;
}

void SettingsChange::add(const SettingsChange& newer) {
    zoom = newer.zoom ? newer.zoom : zoom;
    fullscreen = newer.fullscreen ? newer.fullscreen : fullscreen;
    volume = newer.volume ? newer.volume : volume;
    mute = newer.mute ? newer.mute : mute;
}

void SettingsChange::remove(const SettingsChange& written) {
    // A setting changed again since the write took it stays: the file does
    // not hold it yet.
    const auto drop = [](auto& mine, const auto& theirs) {
        if (mine == theirs) {
            mine.reset();
        }
    };
    drop(zoom, written.zoom);
    drop(fullscreen, written.fullscreen);
    drop(volume, written.volume);
    drop(mute, written.mute);
}

// Shared with the writes, which may run on the writer's thread after the
// keeper is gone.
struct SettingsKeeper::Unwritten {
    mutable std::mutex mutex;
    SettingsChange changes;
    // Writes failed in a row, for the wait before the next try.
    int failures = 0;
};

namespace {

// A write that fails (a full disk, another copy holding the lock past the
// writer's patience) is tried again by itself, sooner at first, then at
// most twice a minute: a player who changes nothing more still finds the
// change kept, and a disk that stays full costs a wakeup now and then.
std::chrono::milliseconds waitAfterFailures(int failures) {
    constexpr auto kFirst = std::chrono::seconds(1);
    constexpr auto kLongest = std::chrono::seconds(30);
    return std::min<std::chrono::milliseconds>(kFirst * (1 << std::min(failures - 1, 5)), kLongest);
}

} // namespace

SettingsKeeper::SettingsKeeper() : unwritten_(std::make_shared<Unwritten>()) {}

bool SettingsKeeper::change(const SettingsChange& change) {
    {
        const std::lock_guard lock(unwritten_->mutex);
        unwritten_->changes.add(change);
    }
    return write(unwritten_, {});
}

void SettingsKeeper::retry() {
    if (!allWritten()) {
        write(unwritten_, {});
    }
}

bool SettingsKeeper::allWritten() const {
    const std::lock_guard lock(unwritten_->mutex);
    return unwritten_->changes.empty();
}

bool SettingsKeeper::write(const std::shared_ptr<Unwritten>& unwritten,
                           std::chrono::milliseconds after) {
    // What the write took, to be let go of once it is on the disk.
    auto taken = std::make_shared<SettingsChange>();
    auto change = [unwritten, taken](const std::optional<std::string>& text) {
        {
            const std::lock_guard lock(unwritten->mutex);
            *taken = unwritten->changes;
        }
        if (taken->empty()) {
            return std::optional<std::string>();
        }
        const Settings there = text ? parseSettings(*text).value_or(Settings{}) : Settings{};
        return std::optional(formatSettings(taken->appliedTo(there)));
    };
    auto done = [unwritten, taken](bool written) {
        int failures = 0;
        {
            const std::lock_guard lock(unwritten->mutex);
            if (written) {
                unwritten->changes.remove(*taken);
                unwritten->failures = 0;
                return;
            }
            if (unwritten->changes.empty()) {
                return;
            }
            failures = ++unwritten->failures;
        }
        write(unwritten, waitAfterFailures(failures));
    };
    if (after.count() > 0) {
        return keepFileLater(after, settingsFile(), std::move(change), std::move(done));
    }
    return keepFile(settingsFile(), std::move(change), std::move(done));
}

} // namespace platform
