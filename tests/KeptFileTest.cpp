// SPDX-License-Identifier: GPL-3.0-or-later
// The files the game keeps between runs: the folders they live in and the
// writer that keeps them off the program's thread. The settings' own tests
// are in SettingsTest.cpp, the record's in RecordTest.cpp. Each test points
// the XDG folders at a fresh folder of its own.

#include "Harness.h"
#include "KeptFiles.h"

#include "game/BestScore.h"
#include "platform/store/KeptFile.h"
#include "platform/store/KeptWriter.h"
#include "platform/store/Settings.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

TEST(KeptFolder, followsTheXdgVariablesOrElseTheHome) {
    XdgFolders folders;
    EXPECT_EQ(keptFolder(XdgFolder::Data), folders.record().parent_path());
    EXPECT_EQ(keptFolder(XdgFolder::Config), folders.settings().parent_path());
    const EnvironmentOverride home("HOME", "/home/player");
    // A relative path counts as unset.
    const EnvironmentOverride data("XDG_DATA_HOME", "relative/data");
    const EnvironmentOverride config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(keptFolder(XdgFolder::Data), fs::path("/home/player/.local/share/zvortan"));
    EXPECT_EQ(keptFolder(XdgFolder::Config), fs::path("/home/player/.config/zvortan"));
    home.set(nullptr);
    EXPECT_EQ(keptFolder(XdgFolder::Config), fs::path());
    EXPECT_FALSE(saveSettings({}));
}

KeptFile::Change writing(std::string text) {
    return [text = std::move(text)](const std::optional<std::string>&) { return text; };
}

class KeptWriting : public ::testing::Test {
protected:
    // The game's own writer, as the event loop turns it on.
    void SetUp() override { keepInBackground(true); }
    void TearDown() override {
        keptWriter().flush();
        keepInBackground(false);
    }
    XdgFolders folders;
};

TEST_F(KeptWriting, aWritePostedWhileAnotherCopyHoldsTheLockReturnsAtOnceAndLandsOnceItIsFree) {
    put(folders.settings(), "zoom 2\nfullscreen 0\nvolume 7\nmute 0\n");
    KeptWriter writer;
    OtherCopyHolding other(folders.settings());
    bool written = false;
    writer.post(settingsFile(), writing("zoom 3\nfullscreen 1\nvolume 4\nmute 1\n"),
                [&written](bool ok) { written = ok; });
    // Back here with the lock still held by the other copy.
    EXPECT_EQ(contents(folders.settings()), "zoom 2\nfullscreen 0\nvolume 7\nmute 0\n");
    other.letGo();
    EXPECT_TRUE(writer.flush());
    EXPECT_TRUE(written);
    EXPECT_EQ(loadSettings(), (Settings{3, true, 4, true}));
}

TEST_F(KeptWriting, writesToOneFileThatWaitTheirTurnKeepOnlyTheLatest) {
    KeptWriter writer;
    OtherCopyHolding other(folders.settings());
    std::vector<std::string> ran;
    std::mutex ranLock;
    const auto post = [&](const KeptFile& file, std::string text) {
        writer.post(file, [&, text](const std::optional<std::string>&) {
            const std::lock_guard lock(ranLock);
            ran.push_back(text);
            return text;
        });
    };
    post(settingsFile(), "first");
    post(settingsFile(), "second");
    post(game::BestScore().file(), "7\n");
    post(settingsFile(), "third");
    other.letGo();
    ASSERT_TRUE(writer.flush());
    // Whichever of the first two the writer took up before the next came,
    // the other never ran: a write waiting its turn gives way to a newer one.
    EXPECT_LE(std::count(ran.begin(), ran.end(), "first") +
                  std::count(ran.begin(), ran.end(), "second"),
              1);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "third"), 1);
    EXPECT_EQ(contents(folders.settings()), "third");
    EXPECT_EQ(contents(folders.record()), "7\n");
}

// A write tried again later: nothing waits for it, a newer write to the
// same file takes its place at once, and the program's end drops it.
TEST_F(KeptWriting, aWritePostedForLaterWaitsItsTimeAndGivesWayToANewerOne) {
    using namespace std::chrono_literals;
    KeptWriter writer;
    writer.postLater(1h, settingsFile(), writing("later"));
    EXPECT_TRUE(writer.flush(0ms));
    EXPECT_FALSE(fs::exists(folders.settings()));
    writer.runLaterNow();
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(contents(folders.settings()), "later");

    writer.postLater(1h, settingsFile(), writing("later again"));
    writer.post(settingsFile(), writing("now"));
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(contents(folders.settings()), "now");
    writer.runLaterNow();
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(contents(folders.settings()), "now");

    ASSERT_TRUE(keepFileLater(1h, settingsFile(), writing("at the end")));
    EXPECT_TRUE(finishKeptWrites());
    keptWriter().runLaterNow();
    keptWriter().flush();
    EXPECT_EQ(contents(folders.settings()), "now");
    EXPECT_FALSE(keepFileLater(1h, settingsFile(), writing("after the end")));
}

TEST_F(KeptWriting, theProgramsEndGivesUpOnAWriteAnotherCopyHoldsBack) {
    OtherCopyHolding other(folders.settings());
    EXPECT_TRUE(saveSettings({2, true, 3, false}));
    EXPECT_FALSE(finishKeptWrites());
}

} // namespace
