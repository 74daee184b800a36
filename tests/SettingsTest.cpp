// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using namespace platform;

namespace {

struct Text {
    const char* name;
    const char* text;
    std::optional<Settings> settings;
};

const Text kTexts[] = {
    {"whole", "zoom 3\nfullscreen 1\nvolume 4\nmute 1\n", Settings{3, true, 4, true}},
    {"in another order", "mute 0\nvolume 0\nfullscreen 0\nzoom 1\n", Settings{1, false, 0, false}},
    {"empty", "", std::nullopt},
    {"cut short in its last line", "zoom 3\nfullscreen 1\nvolume 4\nmute 1", std::nullopt},
    {"a setting missing", "zoom 3\nfullscreen 1\nvolume 4\n", std::nullopt},
    {"a setting twice", "zoom 3\nzoom 2\nfullscreen 1\nvolume 4\nmute 1\n", std::nullopt},
    {"an unknown name", "zoom 3\nfullscreen 1\nvolume 4\nmute 1\nspeed 9\n", std::nullopt},
    {"zoom past four", "zoom 5\nfullscreen 1\nvolume 4\nmute 1\n", std::nullopt},
    {"zoom zero", "zoom 0\nfullscreen 1\nvolume 4\nmute 1\n", std::nullopt},
    {"fullscreen neither 0 nor 1", "zoom 3\nfullscreen 2\nvolume 4\nmute 1\n", std::nullopt},
    {"volume past ten", "zoom 3\nfullscreen 1\nvolume 11\nmute 1\n", std::nullopt},
    {"a number with a tail", "zoom 3x\nfullscreen 1\nvolume 4\nmute 1\n", std::nullopt},
    {"a sign", "zoom +3\nfullscreen 1\nvolume 4\nmute 1\n", std::nullopt},
    {"no value", "zoom \nfullscreen 1\nvolume 4\nmute 1\n", std::nullopt},
    {"Windows line ends", "zoom 3\r\nfullscreen 1\r\nvolume 4\r\nmute 1\r\n", std::nullopt},
    {"a blank line", "zoom 3\n\nfullscreen 1\nvolume 4\nmute 1\n", std::nullopt},
};

TEST(Settings, aSettingsTextIsReadWholeOrNotAtAll) {
    for (const Text& row : kTexts) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parseSettings(row.text), row.settings);
    }
}

TEST(Settings, whatIsWrittenReadsBackTheSame) {
    for (const Settings& s :
         {Settings{}, Settings{4, true, 0, true}, Settings{2, false, 7, false}}) {
        EXPECT_EQ(parseSettings(formatSettings(s)), s);
    }
}

class SettingsInFolder : public ::testing::Test {
protected:
    void SetUp() override { forget(); }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(file(), std::filesystem::perms::owner_read,
                                     std::filesystem::perm_options::add, ignored);
        forget();
    }
    static std::filesystem::path file() { return settingsFile().path(); }
    static void forget() {
        std::error_code ignored;
        std::filesystem::remove_all(file(), ignored);
    }
    static void write(const std::string& bytes) {
        std::filesystem::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << bytes;
    }
};

TEST_F(SettingsInFolder, aMissingBrokenOrUnreadableFileGivesTheDefaults) {
    EXPECT_EQ(loadSettings(), Settings{});
    write("zoom 9\nfullscreen 1\nvolume 4\nmute 1\n");
    EXPECT_EQ(loadSettings(), Settings{});
    write(std::string(100000, 'z'));
    EXPECT_EQ(loadSettings(), Settings{});
    forget();
    std::filesystem::create_directories(file());
    EXPECT_EQ(loadSettings(), Settings{}) << "a folder where the file should be";
    forget();
    write("zoom 2\nfullscreen 1\nvolume 4\nmute 1\n");
    std::filesystem::permissions(file(), std::filesystem::perms::none);
    if (!std::ifstream(file())) { // not when the tests run as root
        EXPECT_EQ(loadSettings(), Settings{});
    }
}

TEST_F(SettingsInFolder, aChangeKeepsWhatItDoesNotTouchAndReplacesABrokenFile) {
    ASSERT_TRUE(saveSettings(Settings{1, false, 3, true}));
    SettingsKeeper kept;
    ASSERT_TRUE(kept.change({.zoom = 4}));
    EXPECT_EQ(loadSettings(), (Settings{4, false, 3, true}));
    EXPECT_TRUE(kept.allWritten());
    write("zoom 2\nbroken");
    ASSERT_TRUE(kept.change({.fullscreen = true}));
    EXPECT_EQ(loadSettings(), (Settings{1, true, Settings::kMaxVolume, false}));
}

} // namespace
