// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include "platform/base/Translation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace app {

namespace {

// Sorts each argument into a Kind and answers from it, with no need of a toolkit object.
// answerCommandLine() walks argv once, steps over the value after an option that takes one,
// returns 2 at the first bad argument, and prints help or version only after the whole walk.
// languageOption() makes the same walk but reports nothing, so it can run first and pick the
// language those answers are written in. The two walks must agree on which arguments are values.
constexpr platform::Text kUsage =
    platform::mark("Command line/help",
                   "Usage: zvortan [OPTION]\n"
                   "A top-down arcade driving game: dodge the oncoming traffic in a race\n"
                   "against the clock or in an endless arcade.\n"
                   "\n"
                   "  -h, --help           show this help and exit\n"
                   "      --version        show the version and exit\n"
                   "      --language CODE  play in that language this time, whatever the\n"
                   "                       desktop's (LANGUAGE, LC_ALL, LC_MESSAGES, LANG);\n"
                   "                       ru is the game's own Russian. CODE is one of:\n"
                   "%1\n"
                   "\n"
                   "Qt's own options are taken too, such as -platform NAME, -display DISPLAY\n"
                   "or -style STYLE. Keys, files and exit statuses: man 6 zvortan.\n");
constexpr platform::Text kWantsValue =
    platform::mark("Command line/missing value", "zvortan: %1 wants a value");
constexpr platform::Text kUnknown =
    platform::mark("Command line/unknown argument", "zvortan: unknown argument %1");
constexpr platform::Text kUnknownLanguage = platform::mark(
    "Command line/unknown language", "zvortan: unknown language \"%1\"; CODE is one of: %2");
// Without the '=' of the joined form: both walks cut at this length plus one to reach the code.
constexpr std::string_view kLanguageOption = "--language";
// The codes in --help, under the options' descriptions.
constexpr std::size_t kCodesIndent = 23;
constexpr std::size_t kColumns = 80;
// Of a value echoed back: enough to see the typo, never a screenful.
constexpr std::size_t kEchoed = 24;

std::string joined(const std::vector<std::string>& codes) {
    std::string out;
    for (const std::string& code : codes) {
        out += (out.empty() ? "" : " ") + code;
    }
    return out;
}

// The value as typed, cut short, on one line: a control character (a
// newline, an escape) shows as '?'.
std::string echoed(std::string_view value) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        // In UTF-8 a byte 10xxxxxx continues a character already begun. It isn't counted, so the
        // cut below never splits a character.
        const bool continuation = (byte & 0xC0) == 0x80;
        // Only the first byte of a 25th character ends the loop: 24 characters come back whole, 25
        // come back as 24 and the dots.
        if (!continuation && ++characters > kEchoed) {
            return out + "...";
        }
        // The test needs the unsigned byte: where char is signed, the bytes of a Cyrillic letter
        // are negative and would each turn into '?'.
        out += byte < 0x20 || byte == 0x7F ? '?' : value[i];
    }
    return out;
}

std::string shippedUsage() {
    return app::usage(platform::languageCodes());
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

// Language and ToolkitWithValue have their value in the next argument, which a walk must step
// over. The Joined kinds carry it after '=' in the same one.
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
    // The '=' is tested apart from the prefix, so "--languages" isn't taken for this option and
    // ends as Unknown. An empty code, "--language=", still counts as joined and is left to the
    // caller's check.
    if (arg.starts_with(kLanguageOption) && arg.size() > kLanguageOption.size() &&
        arg[kLanguageOption.size()] == '=') {
        return Kind::LanguageJoined;
    }
    // A lone "-" or a word without a dash is no option; the length test also keeps arg[0] off an
    // empty argument.
    if (arg.size() < 2 || arg[0] != '-') {
        return Kind::Unknown;
    }
    // "-style" and "--style" both become "style". A bare "--" becomes an empty name, which matches
    // nothing below.
    arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
    const auto is = [&](std::string_view name) { return name == arg; };
    if (std::ranges::any_of(kToolkitFlags, is)) {
        return Kind::ToolkitFlag;
    }
    if (std::ranges::any_of(kToolkitOptionsWithValue, is)) {
        return Kind::ToolkitWithValue;
    }
    const auto joined = [&](std::string_view name) {
        // At least one character must follow the '=': "-style=" is Unknown, "-style=a" is joined.
        // The length test comes first and keeps the index in range.
        return arg.size() > name.size() + 1 && arg.starts_with(name) && arg[name.size()] == '=';
    };
    if (std::ranges::any_of(kToolkitOptionsWithValue, joined)) {
        return Kind::ToolkitWithValueJoined;
    }
    return Kind::Unknown;
}

} // namespace

std::string languageCodeLines(const std::vector<std::string>& codes) {
    const std::string indent(kCodesIndent, ' ');
    std::string out;
    std::string line = indent;
    for (const std::string& code : codes) {
        // A code goes on a fresh line without a width test, so one too long can't leave a blank
        // line above it. With two-letter codes 19 fit, 23 + 2 + 18 * 3 = 79 columns; the twentieth
        // would need 82.
        if (line.size() > indent.size() && line.size() + 1 + code.size() > kColumns) {
            out += line + '\n';
            line = indent;
        }
        line += (line.size() > indent.size() ? " " : "") + code;
    }
    // The last line gets no '\n' here, as kUsage has one after its %1.
    return out + line;
}

std::string usage(const std::vector<std::string>& codes) {
    return platform::tr(kUsage, languageCodeLines(codes));
}

std::optional<int> answerCommandLine(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err) {
    bool help = false;
    bool version = false;
    // Every language asked for is a shipped one: a typo never starts a game.
    const auto known = [&](std::string_view code) {
        if (!platform::languageCode(code).empty()) {
            return true;
        }
        err << platform::tr(kUnknownLanguage, echoed(code), joined(platform::languageCodes()))
            << '\n';
        return false;
    };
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
            break;
        case Kind::LanguageJoined:
            if (!known(std::string_view(argv[i]).substr(kLanguageOption.size() + 1))) {
                return 2;
            }
            break;
        case Kind::Language:
            // The index moves first, so argv[i - 1] is the option that the message names.
            if (++i >= argc) {
                err << platform::tr(kWantsValue, argv[i - 1]) << '\n' << shippedUsage();
                return 2;
            }
            // Whatever follows is taken as the code: in "--language --help" the second word is
            // checked as a language, not answered as help.
            if (!known(argv[i])) {
                return 2;
            }
            break;
        case Kind::ToolkitWithValue:
            if (++i < argc) {
                break;
            }
            err << platform::tr(kWantsValue, argv[i - 1]) << '\n' << shippedUsage();
            return 2;
        case Kind::Unknown:
            err << platform::tr(kUnknown, argv[i]) << '\n' << shippedUsage();
            return 2;
        }
    }
    // Answered after the loop, so "--help" beside an unknown argument still ends with 2. Help wins
    // when both are asked for.
    if (help) {
        out << shippedUsage();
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
        // A last "--language" without a value falls through and leaves `code` alone;
        // answerCommandLine() reports it.
        if (arg == kLanguageOption && i + 1 < argc) {
            code = argv[++i];
        } else if (kindOf(arg) == Kind::LanguageJoined) {
            code = arg.substr(kLanguageOption.size() + 1);
        } else if (kindOf(arg) == Kind::ToolkitWithValue) {
            // Steps over the value, so in "-title --language=ru" the title isn't read as a
            // language.
            ++i;
        }
    }
    return code;
}

} // namespace app
