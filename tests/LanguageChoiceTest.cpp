// SPDX-License-Identifier: GPL-3.0-or-later
// Which language a player gets: from --language, from the desktop's list
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG as Qt reads them), a regional variant
// taking the shipped one of its language, English where the desktop has no
// translation, Russian under Russian, C and POSIX. And --help fits a
// terminal in every language.
#include "app/CommandLine.h"
#include "platform/base/Translation.h"
#include "platform/base/private/Languages.h"

#include <QFile>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using platform::desktopChoice;
using platform::shippedFor;

// The game as it ships today and as it will with twenty languages besides
// Russian: the rules must hold for either.
const std::vector<std::string> kEleven = {"cs", "de", "en",    "es", "fr", "it",
                                          "nl", "pl", "pt_BR", "ru", "uk"};
const std::vector<std::string> kTwentyOne = {"cs", "de", "el", "en", "es", "fi",    "fr",
                                             "hu", "it", "ja", "ko", "nl", "pl",    "pt_BR",
                                             "ro", "ru", "sv", "tr", "uk", "zh_CN", "zh_TW"};

struct Named {
    std::string name;
    std::string withEleven;
    std::string withTwentyOne;
};

TEST(LanguageChoice, aNameTakesItsExactCodeElseItsLanguageElseAVariantOfIt) {
    const std::vector<Named> cases = {
        {"de", "de", "de"},
        {"pt_BR", "pt_BR", "pt_BR"},
        {"de_AT", "de", "de"},
        {"de-AT", "de", "de"},
        {"de-Latn-DE", "de", "de"},
        {"es_MX", "es", "es"},
        {"es_419", "es", "es"},
        {"es-ES", "es", "es"},
        {"pt", "pt_BR", "pt_BR"},
        {"pt_PT", "pt_BR", "pt_BR"},
        {"pt-Latn-PT", "pt_BR", "pt_BR"},
        {"ru_UA", "ru", "ru"},
        {"ja", "", "ja"},
        {"ja-Jpan-JP", "", "ja"},
        // Chinese: Traditional in Taiwan, Hong Kong, Macao or by its script,
        // Simplified everywhere else.
        {"zh", "", "zh_CN"},
        {"zh_CN", "", "zh_CN"},
        {"zh_SG", "", "zh_CN"},
        {"zh-Hans-SG", "", "zh_CN"},
        {"zh_TW", "", "zh_TW"},
        {"zh_HK", "", "zh_TW"},
        {"zh_MO", "", "zh_TW"},
        {"zh-Hant-HK", "", "zh_TW"},
        {"zh-Hant", "", "zh_TW"},
        {"sw", "", ""},
        {"sw_KE", "", ""},
        // No language code at all.
        {"", "", ""},
        {"DE", "", ""},
        {"De", "", ""},
        {"xx", "", ""},
        {"german", "", ""},
        {"de_", "", ""},
        {"_DE", "", ""},
        {"de_de", "", ""},
        {"de_DE_x", "", ""},
        {"de_DE.UTF-8", "", ""},
        {"pt_BRA", "", ""},
        {"C", "", ""},
        {"POSIX", "", ""},
        {std::string(5000, 'd'), "", ""},
        {std::string("de\0", 3), "", ""},
    };
    for (const Named& c : cases) {
        SCOPED_TRACE("\"" + c.name.substr(0, 40) + "\"");
        EXPECT_EQ(shippedFor(c.name, kEleven), c.withEleven);
        EXPECT_EQ(shippedFor(c.name, kTwentyOne), c.withTwentyOne);
    }
    // With one Chinese only, every Chinese reader gets it.
    EXPECT_EQ(shippedFor("zh_HK", {"en", "ru", "zh_CN"}), "zh_CN");
    EXPECT_EQ(shippedFor("zh", {"en", "ru", "zh_TW"}), "zh_TW");
}

struct Desktop {
    std::vector<std::string> languages; // as Qt's uiLanguages gives them
    std::string withEleven;
    std::string withTwentyOne;
};

TEST(LanguageChoice, theDesktopGetsItsFirstTranslatedLanguageRussianForCAndEnglishForNone) {
    const std::vector<Desktop> cases = {
        {{"de", "de-Latn-DE", "de-DE"}, "de", "de"},
        {{"pt-PT", "pt-Latn-PT"}, "pt_BR", "pt_BR"},
        {{"es-MX", "es-Latn-MX"}, "es", "es"},
        {{"en-US", "en-Latn-US", "en"}, "en", "en"},
        {{"ru-RU", "ru-Cyrl-RU"}, "ru", "ru"},
        {{"C"}, "ru", "ru"},
        {{"POSIX"}, "ru", "ru"},
        // LANGUAGE=ja:ru: the first with words wins, Russian counting.
        {{"ja", "ja-Jpan-JP", "ja-JP", "ru", "ru-Cyrl-RU", "ru-RU"}, "ru", "ja"},
        // LANGUAGE=ja alone: English where nothing has words.
        {{"ja", "ja-Jpan-JP", "ja-JP"}, "en", "ja"},
        {{"sw-KE", "sw-Latn-KE"}, "en", "en"},
        {{"sw", "sw-Latn-TZ", "sw-TZ", "uk"}, "uk", "uk"},
        {{"zh-HK", "zh-Hant-HK"}, "en", "zh_TW"},
        {{"zh-SG", "zh-Hans-SG"}, "en", "zh_CN"},
        {{"zh", "zh-Hans-CN", "zh-CN"}, "en", "zh_CN"},
        {{"zh-MO", "zh-Hant-MO"}, "en", "zh_TW"},
        {{}, "en", "en"},
        {{"", "DE"}, "en", "en"},
    };
    for (const Desktop& c : cases) {
        std::string names;
        for (const std::string& n : c.languages) {
            names += n + " ";
        }
        SCOPED_TRACE(names);
        EXPECT_EQ(desktopChoice(c.languages, kEleven), c.withEleven);
        EXPECT_EQ(desktopChoice(c.languages, kTwentyOne), c.withTwentyOne);
    }
}

bool shipped(const std::string& code) {
    const auto& codes = platform::languageCodes();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

TEST(LanguageChoice, theShippedCodesComeFromTheBuildRussianIncluded) {
    const std::vector<std::string>& codes = platform::languageCodes();
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    for (const std::string& code : kEleven) {
        EXPECT_TRUE(shipped(code)) << code;
    }
    for (const std::string& code : codes) {
        EXPECT_EQ(QFile::exists(QString::fromStdString(":/i18n/zvortan_" + code + ".qm")),
                  code != "ru")
            << code << ": the game's words for it, Russian's being the layouts' own";
    }
    EXPECT_FALSE(shipped("sw"));
}

// The loaded words, through the shipped list; empty is the game's own Russian.
TEST(LanguageChoice, aRequestOrTheDesktopLoadsTheShippedWords) {
    struct Case {
        std::string requested;
        std::vector<std::string> desktop;
        std::string loaded;
    };
    const std::vector<Case> cases = {
        {"pt", {"de"}, "pt_BR"},
        {"de_AT", {"C"}, "de"},
        {"ru", {"de"}, ""},
        {"ru_UA", {"de"}, ""},
        {"en", {"ru"}, "en"},
        // A bad request leaves the desktop's choice; the command line refuses it.
        {"xx", {"fr-FR"}, "fr"},
        {"", {"pt-PT", "pt-Latn-PT"}, "pt_BR"},
        {"", {"C"}, ""},
        {"", {"sw"}, "en"},
        {"", {"sw", "ru"}, ""},
        {"", {"zh-HK", "zh-Hant-HK"}, shipped("zh_TW") ? "zh_TW" : "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("--language \"" + c.requested + "\" on " +
                     (c.desktop.empty() ? "" : c.desktop[0]));
        EXPECT_EQ(platform::chooseLanguage(c.requested, c.desktop), c.loaded);
    }
    platform::chooseLanguage("ru");
}

// The locale variables are read once, by Qt, at start: each setting is a
// run of the game beside this program, asked for --help, which it answers in
// the language chosen, before any window.
std::string helpUnder(const std::vector<std::string>& settings, const std::string& requested) {
    const std::string file = testing::TempDir() + "zvortan-help-" + std::to_string(getpid());
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view v = *e;
        if (!v.starts_with("LANG") && !v.starts_with("LC_")) {
            vars.emplace_back(v);
        }
    }
    vars.insert(vars.end(), settings.begin(), settings.end());
    std::vector<char*> env;
    for (std::string& v : vars) {
        env.push_back(v.data());
    }
    env.push_back(nullptr);
    // The game is built beside the tests.
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        return "(no /proc/self/exe)";
    }
    std::string game = self;
    game = game.substr(0, game.rfind('/')) + "/zvortan";
    std::vector<std::string> args = {game, "--help"};
    if (!requested.empty()) {
        args.insert(args.begin() + 1, {"--language", requested});
    }
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t out;
    posix_spawn_file_actions_init(&out);
    posix_spawn_file_actions_addopen(&out, 1, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, game.c_str(), &out, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&out);
    if (spawned != 0) {
        return "(no " + game + ")";
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream in(file);
    std::string help((std::istreambuf_iterator<char>(in)), {});
    std::remove(file.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? help : "(the game failed)";
}

// The command line speaks English under Russian too, so here English and
// Russian look alike; aRequestOrTheDesktopLoadsTheShippedWords and
// tests/blackbox/language.sh tell them apart.
TEST(LanguageChoice, theDesktopsVariablesChooseAsQtReadsThem) {
    struct Case {
        std::vector<std::string> settings;
        std::string loaded; // empty: the game's own Russian
    };
    const std::string chinese = shipped("zh_TW") ? "zh_TW" : "en";
    const std::vector<Case> cases = {
        {{"LANGUAGE=de"}, "de"},
        {{"LANG=fr_FR.UTF-8"}, "fr"},
        {{"LANG=pt_PT.UTF-8"}, "pt_BR"},
        {{"LANGUAGE=pt"}, "pt_BR"},
        {{"LC_ALL=es_MX.UTF-8"}, "es"},
        {{"LC_MESSAGES=nl_NL.UTF-8", "LANG=C.UTF-8"}, "nl"},
        {{"LC_ALL=C", "LANG=de_DE.UTF-8"}, ""},
        {{"LANG=C"}, ""},
        {{"LANG=POSIX"}, ""},
        {{"LANG=ru_RU.UTF-8"}, ""},
        {{}, ""},
        {{"LANGUAGE=sw:ru", "LANG=sw_KE.UTF-8"}, ""},
        {{"LANGUAGE=sw", "LANG=sw_KE.UTF-8"}, "en"},
        {{"LANG=sw_KE.UTF-8"}, "en"},
        {{"LANGUAGE=sw:uk", "LANG=ru_RU.UTF-8"}, "uk"},
        {{"LANG=zh_HK.UTF-8"}, chinese},
        {{"LANGUAGE=de", "--language=pt"}, "pt_BR"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& s : c.settings) {
            line += s + " ";
        }
        SCOPED_TRACE(line);
        std::vector<std::string> settings = c.settings;
        std::string requested;
        if (!settings.empty() && settings.back().starts_with("--language=")) {
            requested = settings.back().substr(11);
            settings.pop_back();
        }
        platform::chooseLanguage(c.loaded.empty() ? "ru" : c.loaded);
        EXPECT_EQ(helpUnder(settings, requested), app::usage(platform::languageCodes()));
    }
    platform::chooseLanguage("ru");
}

// A terminal's columns: East Asian wide letters take two.
int columns(const QString& line) {
    int n = 0;
    for (const char32_t c : line.toUcs4()) {
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6);
        n += wide ? 2 : 1;
    }
    return n;
}

TEST(LanguageChoice, helpFitsEightyColumnsInEveryLanguageWithTwentyOneCodes) {
    std::vector<std::string> codes = kTwentyOne;
    for (const std::string& code : platform::languageCodes()) {
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) {
            codes.push_back(code);
        }
    }
    std::sort(codes.begin(), codes.end());
    for (const std::string& code : platform::languageCodes()) {
        platform::chooseLanguage(code);
        const std::string text = app::usage(codes);
        EXPECT_NE(text.find("zh_TW"), std::string::npos) << code << ": no list of codes";
        std::istringstream help(text);
        int longest = 0;
        for (std::string line; std::getline(help, line);) {
            const int width = columns(QString::fromStdString(line));
            longest = std::max(longest, width);
            EXPECT_LE(width, 80) << code << ": \"" << line << "\"";
        }
        std::cout << "help " << code << ": " << longest << " columns\n";
    }
    platform::chooseLanguage("ru");
}

} // namespace
