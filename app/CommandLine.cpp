// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include "platform/base/Translation.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace app {

namespace {

constexpr platform::Text kUsage =
    platform::mark("Command line/help",
                   "Usage: zvortan [OPTION]\n"
                   "A top-down arcade driving game: dodge the oncoming traffic in a race against\n"
                   "the clock or in an endless arcade.\n"
                   "\n"
                   "  -h, --help           show this help and exit\n"
                   "      --version        show the version and exit\n"
                   "      --language CODE  play this run in that language, whatever the desktop's\n"
                   "                       (LANGUAGE, LC_ALL, LC_MESSAGES, LANG): %1,\n"
                   "                       or ru, the game's own Russian\n"
                   "\n"
                   "Qt's own options are taken too, such as -platform NAME, -display DISPLAY or\n"
                   "-style STYLE. Keys, files and exit statuses: man 6 zvortan.\n");
constexpr platform::Text kWantsValue =
    platform::mark("Command line/missing value", "zvortan: %1 wants a value");
constexpr platform::Text kUnknown =
    platform::mark("Command line/unknown argument", "zvortan: unknown argument %1");
constexpr std::string_view kLanguageOption = "--language";

std::string usage() {
    return platform::tr(kUsage, platform::shippedLanguages());
}

// What Qt's application object and its X and Wayland plugins take out of the
// command line, each with one dash or two.
constexpr std::array kToolkitOptionsWithValue = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "qwindowicon",
    "qwindowtitle",
    "session",
    "display",
    "geometry",
    "name",
    "title",
    "icon",
    "visual",
    "style",
    "stylesheet",
    "qmljsdebugger",
};
constexpr std::array kToolkitFlags = {"reverse", "widgetcount", "testability",
                                      "sync",    "nograb",      "dograb"};

enum class Kind {
    Help,
    Version,
    Language,
    LanguageJoined,
    ToolkitFlag,
    ToolkitWithValue,
    ToolkitWithValueJoined,
    Unknown
};

Kind kindOf(std::string_view arg) {
    if (arg == "-h" || arg == "--help") {
        return Kind::Help;
    }
    if (arg == "--version") {
        return Kind::Version;
    }
    if (arg == kLanguageOption) {
        return Kind::Language;
    }
    if (arg.starts_with(kLanguageOption) && arg.size() > kLanguageOption.size() + 1 &&
        arg[kLanguageOption.size()] == '=') {
        return Kind::LanguageJoined;
    }
    if (arg.size() < 2 || arg[0] != '-') {
        return Kind::Unknown;
    }
    arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
    const auto is = [&](std::string_view name) { return name == arg; };
    if (std::ranges::any_of(kToolkitFlags, is)) {
        return Kind::ToolkitFlag;
    }
    if (std::ranges::any_of(kToolkitOptionsWithValue, is)) {
        return Kind::ToolkitWithValue;
    }
    const auto joined = [&](std::string_view name) {
        return arg.size() > name.size() + 1 && arg.starts_with(name) && arg[name.size()] == '=';
    };
    if (std::ranges::any_of(kToolkitOptionsWithValue, joined)) {
        return Kind::ToolkitWithValueJoined;
    }
    return Kind::Unknown;
}

} // namespace

std::optional<int> answerCommandLine(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err) {
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        switch (kindOf(argv[i])) {
        case Kind::Help:
            help = true;
            break;
        case Kind::Version:
            version = true;
            break;
        case Kind::ToolkitFlag:
        case Kind::ToolkitWithValueJoined:
        case Kind::LanguageJoined:
            break;
        case Kind::Language:
        case Kind::ToolkitWithValue:
            if (++i < argc) {
                break;
            }
            err << platform::tr(kWantsValue, argv[i - 1]) << '\n' << usage();
            return 2;
        case Kind::Unknown:
            err << platform::tr(kUnknown, argv[i]) << '\n' << usage();
            return 2;
        }
    }
    if (help) {
        out << usage();
        return 0;
    }
    if (version) {
        out << "zvortan " << ZVORTAN_VERSION << '\n';
        return 0;
    }
    return std::nullopt;
}

std::string languageOption(int argc, const char* const* argv) {
    std::string code;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == kLanguageOption && i + 1 < argc) {
            code = argv[++i];
        } else if (kindOf(arg) == Kind::LanguageJoined) {
            code = arg.substr(kLanguageOption.size() + 1);
        } else if (kindOf(arg) == Kind::ToolkitWithValue) {
            ++i;
        }
    }
    return code;
}

} // namespace app
