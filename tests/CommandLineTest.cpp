// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Answer {
    std::optional<int> status;
    std::string out;
    std::string err;
};

Answer answer(std::vector<const char*> args) {
    args.insert(args.begin(), "zvortan");
    std::ostringstream out;
    std::ostringstream err;
    const auto status =
        app::answerCommandLine(static_cast<int>(args.size()), args.data(), out, err);
    return {status, out.str(), err.str()};
}

enum class Expect { StartsTheGame, UsageOnOut, VersionOnOut, UsageOnErr };

struct Case {
    std::vector<const char*> args;
    Expect expect;
};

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
    {{"--language="}, Expect::UsageOnErr},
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
            EXPECT_THAT(a.out, testing::MatchesRegex("zvortan [0-9]+(\\.[0-9]+)+\n"));
            EXPECT_EQ(a.err, "");
            break;
        case Expect::UsageOnErr:
            EXPECT_EQ(a.status, 2);
            EXPECT_EQ(a.out, "");
            EXPECT_THAT(a.err, testing::HasSubstr("Usage: zvortan"));
            break;
        }
    }
}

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
    EXPECT_EQ(language({"-title", "--language", "--language", "de"}), "de");
    EXPECT_EQ(language({"-title", "--language"}), "");
}
