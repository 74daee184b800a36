// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"
#include "platform/base/Translation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs app::answerCommandLine on lists of arguments and compares the exit status and the text on
// each stream, which answer() collects in one value. A table drives the main test: each row names
// an Expect, and the switch turns that into checks, where an absent status means that the game may
// start. The lists of language codes are built from platform::languageCodes(), so the expected
// refusals follow the shipped set. The remaining tests pin down the wording of refusals and which
// language app::languageOption picks.
struct Answer {
    std::optional<int> status;
    std::string out;
    std::string err;
};

// Takes args by value to put the program name in front, as main would receive it. No null pointer
// follows the last argument, so argc alone marks the end.
Answer answer(std::vector<const char*> args) {
    args.insert(args.begin(), "zvortan");
    std::ostringstream out;
    std::ostringstream err;
    const auto status =
        app::answerCommandLine(static_cast<int>(args.size()), args.data(), out, err);
    return {status, out.str(), err.str()};
}

// The shipped codes as the refusal of an unknown one lists them.
std::string codes() {
    std::string out;
    for (const std::string& code : platform::languageCodes()) {
        out += (out.empty() ? "" : " ") + code;
    }
    return out;
}

// StartsTheGame means no status and no output, the two OnOut answers mean status 0, and the last
// two mean status 2 with all text on err.
enum class Expect { StartsTheGame, UsageOnOut, VersionOnOut, UsageOnErr, NoSuchLanguage };

struct Case {
    std::vector<const char*> args;
    Expect expect;
};

// The rows leave out the program name. Asking for help does not excuse a bad argument, and each
// --language is checked, even one that a later one overrides. A missing value is a usage error,
// while an empty one after --language counts as an unknown language.
const std::vector<Case> kCases = {
    {{}, Expect::StartsTheGame},
    {{"--help"}, Expect::UsageOnOut},
    {{"-h"}, Expect::UsageOnOut},
    {{"--version"}, Expect::VersionOnOut},
    {{"-platform", "offscreen", "--help"}, Expect::UsageOnOut},
    {{"--bogus"}, Expect::UsageOnErr},
    {{"-x"}, Expect::UsageOnErr},
    {{"-"}, Expect::UsageOnErr},
    {{"--"}, Expect::UsageOnErr},
    {{"race"}, Expect::UsageOnErr},
    {{"--help", "--bogus"}, Expect::UsageOnErr},
    {{"--version", "race"}, Expect::UsageOnErr},
    // Qt's own options, with one dash or two, are left to Qt.
    {{"-platform", "offscreen"}, Expect::StartsTheGame},
    {{"--platform", "xcb", "-display", ":1"}, Expect::StartsTheGame},
    {{"-style=fusion", "-reverse", "-name", "zvortan"}, Expect::StartsTheGame},
    {{"-qwindowgeometry", "640x480+0+0", "--sync"}, Expect::StartsTheGame},
    // A value is taken whole, even one that looks like an option.
    {{"-title", "--help"}, Expect::StartsTheGame},
    {{"-display"}, Expect::UsageOnErr},
    {{"-platform", "offscreen", "-style"}, Expect::UsageOnErr},
    {{"-style="}, Expect::UsageOnErr},
    {{"--language", "de"}, Expect::StartsTheGame},
    {{"--language=pt_BR", "-platform", "offscreen"}, Expect::StartsTheGame},
    {{"--language", "de", "--help"}, Expect::UsageOnOut},
    {{"--language"}, Expect::UsageOnErr},
    // A regional variant takes the shipped one of its language.
    {{"--language", "pt"}, Expect::StartsTheGame},
    {{"--language", "pt_PT"}, Expect::StartsTheGame},
    {{"--language=es_MX"}, Expect::StartsTheGame},
    {{"--language", "de_AT"}, Expect::StartsTheGame},
    {{"--language", "ru"}, Expect::StartsTheGame},
    {{"--language", "ru_UA"}, Expect::StartsTheGame},
    // A code no shipped language answers never starts a game, --help or not.
    {{"--language", "DE"}, Expect::NoSuchLanguage},
    {{"--language", "xx"}, Expect::NoSuchLanguage},
    {{"--language", "german"}, Expect::NoSuchLanguage},
    {{"--language", "de_DE.UTF-8"}, Expect::NoSuchLanguage},
    {{"--language", "C"}, Expect::NoSuchLanguage},
    {{"--language", "sw"}, Expect::NoSuchLanguage},
    {{"--language", ""}, Expect::NoSuchLanguage},
    {{"--language="}, Expect::NoSuchLanguage},
    {{"--language=DE"}, Expect::NoSuchLanguage},
    {{"--language", "de\nxx"}, Expect::NoSuchLanguage},
    {{"--language", "xx", "--help"}, Expect::NoSuchLanguage},
    {{"--help", "--language", "xx"}, Expect::NoSuchLanguage},
    {{"--language", "xx", "--language", "de"}, Expect::NoSuchLanguage},
    {{"--language", "de", "--language", "xx"}, Expect::NoSuchLanguage},
};

TEST(CommandLine, answersEachCommandLineWithItsStatusAndStream) {
    for (const Case& c : kCases) {
        std::string line;
        for (const char* arg : c.args) {
            line += std::string(arg) + ' ';
        }
        SCOPED_TRACE("zvortan " + line);
        const Answer a = answer(c.args);
        switch (c.expect) {
        case Expect::StartsTheGame:
            EXPECT_EQ(a.status, std::nullopt);
            EXPECT_EQ(a.out + a.err, "");
            break;
        case Expect::UsageOnOut:
            EXPECT_EQ(a.status, 0);
            EXPECT_THAT(a.out, testing::StartsWith("Usage: zvortan"));
            EXPECT_EQ(a.err, "");
            break;
        case Expect::VersionOnOut:
            EXPECT_EQ(a.status, 0);
            // The pattern has to match the whole output and wants at least two dotted numbers: 1.2
            // passes, 1 does not.
            EXPECT_THAT(a.out, testing::MatchesRegex("zvortan [0-9]+(\\.[0-9]+)+\n"));
            EXPECT_EQ(a.err, "");
            break;
        case Expect::UsageOnErr:
            EXPECT_EQ(a.status, 2);
            EXPECT_EQ(a.out, "");
            // Searched for anywhere in the text, because a line naming the refused argument can
            // come first.
            EXPECT_THAT(a.err, testing::HasSubstr("Usage: zvortan"));
            break;
        case Expect::NoSuchLanguage:
            EXPECT_EQ(a.status, 2);
            EXPECT_EQ(a.out, "");
            EXPECT_THAT(a.err, testing::StartsWith("zvortan: unknown language \""));
            // The row whose code holds a newline would give a second one here if the code were
            // echoed raw.
            EXPECT_EQ(std::count(a.err.begin(), a.err.end(), '\n'), 1) << "one line";
            EXPECT_THAT(a.err, testing::EndsWith("; CODE is one of: " + codes() + "\n"));
            break;
        }
    }
}

TEST(CommandLine, aLanguageNoOneShipsIsEchoedCutShortOnOneLineWithTheCodes) {
    const std::string huge(5000, 'x');
    const std::string line = answer({"--language", huge.c_str()}).err;
    // At most 24 letters of the 5000 may be echoed, so a run of 25 must not be found.
    EXPECT_EQ(line.find(std::string(25, 'x')), std::string::npos) << line;
    EXPECT_LT(line.size(), 200u) << line;
    EXPECT_EQ(answer({"--language", "german"}).err,
              "zvortan: unknown language \"german\"; CODE is one of: " + codes() + "\n");
    // The escape and newline characters each come out as one question mark, while the printable
    // [2J stays.
    EXPECT_THAT(answer({"--language", "ab\033[2Jcd\n"}).err,
                testing::StartsWith("zvortan: unknown language \"ab?[2Jcd?\";"));
    // Cut between letters, never inside one.
    const std::string cyrillic = "язык-язык-язык-язык-язык-язык";
    // Five words of four letters and four hyphens make the 24 characters kept. They take 44 bytes
    // in UTF-8, so the cut counts characters and not bytes.
    EXPECT_THAT(answer({"--language", cyrillic.c_str()}).err,
                testing::StartsWith("zvortan: unknown language \"язык-язык-язык-язык-язык...\""));
}

// The word offscreen is passed over as the value of -platform, so --fullscreen is the one named.
// An option that ends the line without its value is named itself.
TEST(CommandLine, namesTheArgumentItDidNotTake) {
    EXPECT_THAT(answer({"-platform", "offscreen", "--fullscreen"}).err,
                testing::StartsWith("zvortan: unknown argument --fullscreen\n"));
    EXPECT_THAT(answer({"-display"}).err, testing::StartsWith("zvortan: -display wants a value\n"));
}

} // namespace

TEST(CommandLine, theLastLanguageAskedForWinsAndAToolkitValueIsNoLanguage) {
    const auto language = [](std::vector<const char*> args) {
        args.insert(args.begin(), "zvortan");
        return app::languageOption(int(args.size()), args.data());
    };
    EXPECT_EQ(language({}), "");
    EXPECT_EQ(language({"--language", "de"}), "de");
    EXPECT_EQ(language({"--language=fr", "--language", "uk"}), "uk");
    // -title takes the first --language as its value, so the second is the real option and gives
    // de. In the next check nothing follows the swallowed word, and the result is empty.
    EXPECT_EQ(language({"-title", "--language", "--language", "de"}), "de");
    EXPECT_EQ(language({"-title", "--language"}), "");
}
