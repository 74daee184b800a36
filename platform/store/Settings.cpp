// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/Settings.h"

#include "platform/store/KeptWriter.h"

#include <charconv>
#include <map>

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

bool changeSettings(const std::function<void(Settings&)>& change) {
    // Copied: the write may run later, on the writer's thread.
    return keepFile(settingsFile(), [change](const std::optional<std::string>& text) {
        Settings settings = text ? parseSettings(*text).value_or(Settings{}) : Settings{};
        change(settings);
        return formatSettings(settings);
    });
}

} // namespace platform
