// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/Settings.h"

#include "Harness.h"
#include "KeptFiles.h"
#include "game/BestScore.h"
#include "platform/program/Application.h"
#include "platform/store/KeptFile.h"
#include "platform/store/KeptWriter.h"
#include "screens/Unit4.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Checks how settings are parsed, saved and kept when writes fail or compete. The first half calls
// the parser and the load and save functions directly, with broken text, unreadable files and a
// writer killed partway. The second half runs a whole program with the background writer on: a key
// press changes the program's state at once, the writer puts it on file later, so a test flushes
// the writer before it reads the file. Killed and competing writers are real child processes, and
// full disks are a real process limit, so each test must undo what it set before the next runs.
struct Text {
    const char* name;
    const char* text;
    std::optional<Settings> settings;
};

// A row without settings must be refused outright. Nearly all such rows break the first row's text
// in one place, so a failure points to one rule. The row cut short holds all four values and lacks
// just the final newline: without that newline "volume 1" could be the start of "volume 10".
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
    // The defaults, then zoom at its upper end of 4 with volume at its lower end of 0, then a
    // middle case with both flags off.
    for (const Settings& s :
         {Settings{}, Settings{4, true, 0, true}, Settings{2, false, 7, false}}) {
        EXPECT_EQ(parseSettings(formatSettings(s)), s);
    }
}

// The time of a setting's change follows its value; a file without any,
// as older games wrote, reads as before, each setting unstamped.
TEST(Settings, aChangesTimeFollowsItsValueWhereItIsKnown) {
    // Stamps stand in the order zoom, fullscreen, volume, mute, and 0 in memory means that no time
    // is known. So "zoom 3 1766041234567" and "volume 4 5" give {1766041234567, 0, 5, 0}. A
    // written 0 is refused, since an unknown time is shown by leaving the stamp out.
    const struct {
        const char* name;
        const char* text;
        std::optional<SettingsStamps> stamps;
    } rows[] = {
        {"unstamped", "zoom 3\nfullscreen 1\nvolume 4\nmute 1\n", SettingsStamps{}},
        {"two stamped", "zoom 3 1766041234567\nfullscreen 1\nvolume 4 5\nmute 1\n",
         SettingsStamps{1766041234567, 0, 5, 0}},
        {"a stamp of nought", "zoom 3 0\nfullscreen 1\nvolume 4\nmute 1\n", std::nullopt},
        {"a stamp with a sign", "zoom 3 -5\nfullscreen 1\nvolume 4\nmute 1\n", std::nullopt},
        {"a stamp with a tail", "zoom 3 5s\nfullscreen 1\nvolume 4\nmute 1\n", std::nullopt},
        {"a third word", "zoom 3 5 6\nfullscreen 1\nvolume 4\nmute 1\n", std::nullopt},
        {"a value out of range, stamped", "zoom 5 5\nfullscreen 1\nvolume 4\nmute 1\n",
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto read = parseStampedSettings(row.text);
        // Both must agree on whether there is a result before either is opened: this ends the test
        // on a mismatch, so the dereferences below never meet an empty optional.
        ASSERT_EQ(read.has_value(), row.stamps.has_value());
        if (read) {
            EXPECT_EQ(read->settings, (Settings{3, true, 4, true}));
            EXPECT_EQ(read->stamps, *row.stamps);
            // Byte for byte the same, which works because the accepted rows list the settings in
            // the writer's own order. It also shows that an unknown time is written as nothing,
            // not as 0.
            EXPECT_EQ(formatStampedSettings(*read), row.text);
        }
    }
}

// Uses the path the program itself would use, with no folder of its own set up here. Whatever lies
// at that path is deleted before and after each test.
class SettingsInFolder : public ::testing::Test {
protected:
    void SetUp() override { forget(); }
    void TearDown() override {
        // A test may have taken all permissions from the file, so the owner's right to read is put
        // back before the removal. The error code keeps a file that isn't there from throwing.
        std::error_code ignored;
        std::filesystem::permissions(file(), std::filesystem::perms::owner_read,
                                     std::filesystem::perm_options::add, ignored);
        forget();
    }
    static std::filesystem::path file() { return settingsFile().path(); }
    static void forget() {
        std::error_code ignored;
        // Removes a folder with all it holds as well as a file, since one test puts a folder at
        // this path.
        std::filesystem::remove_all(file(), ignored);
    }
    static void write(const std::string& bytes) {
        std::filesystem::create_directories(file().parent_path());
        // The stream is a temporary, closed at the end of this statement, so the bytes are on file
        // before the caller's next line. Older contents are truncated away.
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
    // Root can read a file whatever its mode, and then the settings in it would load properly. The
    // check runs only if the file really can't be opened.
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
    // The keeper's earlier zoom of 4 is already written, so it isn't brought back after this. Nor
    // is the 2 taken from the broken text: the new file is the defaults with fullscreen alone
    // changed.
    write("zoom 2\nbroken");
    ASSERT_TRUE(kept.change({.fullscreen = true}));
    EXPECT_EQ(loadSettings(), (Settings{1, true, Settings::kMaxVolume, false}));
}

// The name becomes part of the test's name, where GoogleTest wants letters and digits only. A null
// text asks the test to build a long one itself.
struct SettingsCase {
    const char* name;
    const char* text;
};

// Any of these is ignored whole: the defaults stand.
const SettingsCase kBrokenSettings[] = {
    {"empty", ""},
    {"oneMissing", "zoom 2\nfullscreen 1\nvolume 4\n"},
    {"oneTwice", "zoom 2\nfullscreen 1\nvolume 4\nmute 1\nzoom 3\n"},
    {"anUnknownOne", "zoom 2\nfullscreen 1\nvolume 4\nmute 1\ncolour 3\n"},
    {"zoomTooBig", "zoom 5\nfullscreen 1\nvolume 4\nmute 1\n"},
    {"zoomZero", "zoom 0\nfullscreen 1\nvolume 4\nmute 1\n"},
    {"volumeTooLoud", "zoom 2\nfullscreen 1\nvolume 11\nmute 1\n"},
    {"volumeNegative", "zoom 2\nfullscreen 1\nvolume -1\nmute 1\n"},
    {"fullscreenNotAFlag", "zoom 2\nfullscreen yes\nvolume 4\nmute 1\n"},
    {"cutShort", "zoom 2\nfullscreen 1\nvolume 4\nmute 1"},
    {"windowsLineEnds", "zoom 2\r\nfullscreen 1\r\nvolume 4\r\nmute 1\r\n"},
    {"aBlankLine", "zoom 2\n\nfullscreen 1\nvolume 4\nmute 1\n"},
    {"spaceInTheValue", "zoom 2 \nfullscreen 1\nvolume 4\nmute 1\n"},
    {"huge", nullptr},
};

class BrokenSettings : public ::testing::TestWithParam<SettingsCase> {
protected:
    XdgFolders folders;
};

TEST_P(BrokenSettings, countForNothingAtAll) {
    // The long text starts with four good lines and goes on with 4096 more characters, so a reader
    // that stopped after the fourth setting would wrongly accept it.
    const std::string text =
        GetParam().text ? GetParam().text
                        : "zoom 2\nfullscreen 1\nvolume 4\nmute 1\n" + std::string(4096, '#');
    // Checked twice over, once by the parser alone and once through the file, so a loader that
    // reads only part of the text is noticed too.
    EXPECT_FALSE(parseSettings(text).has_value());
    put(folders.settings(), text);
    EXPECT_EQ(loadSettings(), Settings{});
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenSettings, ::testing::ValuesIn(kBrokenSettings),
                         [](const auto& info) { return std::string(info.param.name); });

class SettingsFile : public ::testing::Test {
protected:
    XdgFolders folders;
};

TEST_F(SettingsFile, missingOrUnreadableGivesTheDefaultsAndASavedOneComesBackWhole) {
    // Spelled out in numbers rather than as Settings{}, so that a changed default fails here.
    EXPECT_EQ(loadSettings(), (Settings{1, false, 10, false}));
    const Settings mine{3, true, 4, true};
    ASSERT_TRUE(saveSettings(mine));
    EXPECT_EQ(contents(folders.settings()), "zoom 3\nfullscreen 1\nvolume 4\nmute 1\n");
    EXPECT_EQ(loadSettings(), mine);
    // In any order.
    put(folders.settings(), "mute 0\nvolume 0\nfullscreen 0\nzoom 4\n");
    EXPECT_EQ(loadSettings(), (Settings{4, false, 0, false}));

    // A folder with something in it now stands where the file was. Loading falls back to the
    // defaults, while saving has to say that it failed.
    fs::remove(folders.settings());
    fs::create_directories(folders.settings() / "x");
    EXPECT_EQ(loadSettings(), Settings{});
    EXPECT_FALSE(saveSettings(mine));
}

TEST_F(SettingsFile, aSaveKilledBeforeItsRenameLeavesTheOldSettings) {
    ASSERT_TRUE(saveSettings({2, false, 7, false}));
    const int status = inChild([] {
        KeptFile file = settingsFile();
        // SIGKILL can't be caught, so the child gets no chance to tidy up or finish. The old file
        // is untouched because the new text only takes its place at the rename.
        file.beforeRename = [] { raise(SIGKILL); };
        file.update([](const std::optional<std::string>&) {
            return formatSettings({4, true, 1, true});
        });
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(loadSettings(), (Settings{2, false, 7, false}));
}

} // namespace

// Every settings change the player makes reaches the file: changes that
// come faster than the writes, writes that fail and work again later,
// what killed writers leave, and other copies changing settings meanwhile.
namespace {

// The state every KeptSettings test starts from. The tests change zoom and mute, so fullscreen off
// and volume 5 show whether a write disturbed its neighbours.
const Settings kBefore{1, false, 5, false};

// The game with its writer on, as while its event loop runs.
class KeptSettings : public ::testing::Test {
protected:
    // The order matters: the file has to be there before the program starts and reads it, and the
    // background writer has to be on before the program makes any change.
    void SetUp() override {
        put(folders.settings(), formatSettings(kBefore));
        keepInBackground(true);
        program.emplace();
        ASSERT_TRUE(program->started());
    }
    // The program goes first, as its end may still bring a write; the flush waits for that, and
    // only then is background writing turned off for the tests that follow. Resetting is harmless
    // if a test has already ended the program.
    void TearDown() override {
        program.reset();
        keptWriter().flush();
        keepInBackground(false);
    }
    Application& app() { return *program->app; }
    void zoomIn() { app().view().viewKey(ViewKey::ZoomIn); }
    void mute() { app().sound().soundKey(SoundKey::Mute, *Form4); }
    // A true answer means that the writer has nothing more under way, not that its writes
    // succeeded: FailedWrite calls this while writing is failing. The assertion ends this helper
    // only, not the test that called it.
    static void writesAreOver() { ASSERT_TRUE(keptWriter().flush()); }
    Settings inFile() const {
        return parseSettings(contents(folders.settings())).value_or(Settings{0, false, 0, false});
    }

    XdgFolders folders;
    std::optional<Program> program;
};

// Ctrl+Plus, Ctrl+Plus and M faster than a write: the first write may
// already be waiting for the lock when the others come.
TEST_F(KeptSettings, twoKindsOfChangeInOneWriteWindowAreBothKept) {
    for (const bool otherCopyWrites : {false, true}) {
        SCOPED_TRACE(otherCopyWrites ? "while another copy holds the lock" : "alone");
        // Both rounds share one program, so the second has to undo the first's zoom of 3 and mute,
        // and see that on file, before it begins.
        app().view().setZoom(1);
        app().sound().setMuted(false);
        writesAreOver();
        ASSERT_EQ(inFile(), kBefore);
        {
            // Lives until the end of this block, so the lock is let go only after all three keys
            // have been pressed. The writer then has to catch up with zoom 1 to 2 to 3 and the
            // mute together.
            std::optional<OtherCopyHolding> other;
            if (otherCopyWrites) {
                other.emplace(folders.settings());
            }
            zoomIn();
            zoomIn();
            mute();
        }
        writesAreOver();
        EXPECT_EQ(app().view().zoom(), 3);
        EXPECT_EQ(inFile(), (Settings{3, false, 5, true}));
    }
}

// The disk takes a few bytes more and then no more: a write stops partway.
class DiskFull {
public:
    DiskFull() {
        getrlimit(RLIMIT_FSIZE, &was_);
        rlimit full = was_;
        // Only the soft limit goes down; the hard one stays, so that the destructor may raise it
        // again. Eight bytes let "zoom 2\nf" through and stop the rest. The limit holds for the
        // whole process, the writer included.
        full.rlim_cur = 8;
        // Past the limit write() fails instead of the signal ending the run.
        signalWas_ = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &full);
    }
    // The limit is lifted before the signal's old handling returns, so no write in between can end
    // the run.
    ~DiskFull() {
        setrlimit(RLIMIT_FSIZE, &was_);
        std::signal(SIGXFSZ, signalWas_);
    }
    // A copy would put the old limit back a second time, perhaps while another full disk is still
    // meant to last.
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;

private:
    rlimit was_{};
    void (*signalWas_)(int) = SIG_DFL;
};

// The shared pointer to void remembers how to destroy what it was made from, so one type can hold
// either a full disk or another copy's lock, and letting go of it ends the failure.
struct Failure {
    const char* name;
    // Makes settings writes fail until what it returns is let go.
    std::function<std::shared_ptr<void>(const fs::path& settings)> begin;
};

const Failure kFailures[] = {
    {"aFullDisk", [](const fs::path&) { return std::make_shared<DiskFull>(); }},
    // The write waits the writer's full patience, 3 s, before it gives up.
    {"anotherCopyHoldingTheLockPastPatience",
     [](const fs::path& settings) { return std::make_shared<OtherCopyHolding>(settings); }},
};

// GoogleTest finds this by the argument's type and prints the row's name in place of its raw
// bytes.
void PrintTo(const Failure& failure, std::ostream* out) {
    *out << failure.name;
}

enum class Retry { BySelf, AtTheNextChange, AtTheProgramsEnd };

const char* retryName(Retry retry) {
    // Indexed by the enumerator's value, so the names must stay in the order of Retry.
    const char* const names[] = {"bySelf", "atTheNextChange", "atTheProgramsEnd"};
    return names[int(retry)];
}

class FailedWrite : public KeptSettings,
                    public ::testing::WithParamInterface<std::tuple<Failure, Retry>> {};

TEST_P(FailedWrite, isWrittenAgainOnceWritingWorksAndNothingIsReported) {
    const auto& [failure, retry] = GetParam();
    {
        // Ends with this block, and writing works again from there on. Inside it the program
        // already shows zoom 2 while the file still has 1, and no temporary file is left behind.
        const auto failing = failure.begin(folders.settings());
        zoomIn();
        writesAreOver();
        EXPECT_EQ(app().view().zoom(), 2);
        EXPECT_EQ(inFile(), kBefore);
        EXPECT_FALSE(fs::exists(fs::path(folders.settings()).concat(".tmp")));
    }
    if (retry == Retry::BySelf) {
        // The writer's wait before the next try, cut short.
        keptWriter().runLaterNow();
        writesAreOver();
        EXPECT_EQ(inFile(), (Settings{2, false, 5, false}));
    } else if (retry == Retry::AtTheNextChange) {
        // The failed zoom has to travel with this new change: the file ends with zoom 2 as well as
        // the mute.
        mute();
        writesAreOver();
        EXPECT_EQ(inFile(), (Settings{2, false, 5, true}));
    } else {
        // No flush here: ending the program must itself see the write through before it returns.
        // The test leaves early because the reporter checked below has gone with the program.
        program.reset();
        EXPECT_EQ(inFile(), (Settings{2, false, 5, false}));
        return;
    }
    EXPECT_TRUE(program->reporter.errors.empty());
    EXPECT_TRUE(program->reporter.fatals.empty());
}

// Two failures by three ways to retry make six tests, named like "aFullDisk_bySelf".
INSTANTIATE_TEST_SUITE_P(Failures, FailedWrite,
                         ::testing::Combine(::testing::ValuesIn(kFailures),
                                            ::testing::Values(Retry::BySelf, Retry::AtTheNextChange,
                                                              Retry::AtTheProgramsEnd)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    retryName(std::get<1>(info.param));
                         });

// A plain function gives the file, so that the settings and the record go through the same test.
// The two texts differ, which shows whose write ended up on file.
struct TemporaryCase {
    const char* name;
    KeptFile (*file)();
    std::string before, after;
};

const TemporaryCase kTemporaries[] = {
    {"settings", settingsFile, formatSettings({2, false, 7, false}),
     formatSettings({3, true, 4, true})},
    {"record", game::recordFile, "10\n", "20\n"},
};

void PrintTo(const TemporaryCase& row, std::ostream* out) {
    *out << row.name;
}

class Temporary : public ::testing::TestWithParam<TemporaryCase> {
protected:
    fs::path file() const { return GetParam().file().path(); }
    // Adds to the whole name instead of replacing its extension.
    fs::path temporary() const { return fs::path(file()).concat(".tmp"); }
    XdgFolders folders;
};

// The temporary file a writer killed before its rename left goes at the
// next start; one another copy is still writing stays, and its write lands.
TEST_P(Temporary, aKilledWritersGoesAtTheNextStartAndALiveWritersStays) {
    put(file(), GetParam().before);
    const TemporaryCase& row = GetParam();
    const int status = inChild([&row] {
        KeptFile kept = row.file();
        kept.beforeRename = [] { raise(SIGKILL); };
        kept.update([&row](const auto&) { return row.after; });
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(fs::exists(temporary()));
    {
        // Starting a program is what clears the leftover away. The file still holds the old text
        // afterwards, so the leftover is dropped and not taken over.
        const Program next;
        EXPECT_FALSE(fs::exists(temporary()));
    }
    EXPECT_EQ(contents(file()), row.before);

    // Two pipes keep the processes in step: the child says on the first that it is about to
    // rename, then waits on the second until the test lets it go on.
    int midway[2], goOn[2];
    ASSERT_EQ(pipe(midway), 0);
    ASSERT_EQ(pipe(goOn), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        KeptFile kept = row.file();
        kept.beforeRename = [&] {
            char byte = 1;
            if (write(midway[1], &byte, 1) != 1 || read(goOn[0], &byte, 1) != 1) {
                _exit(2);
            }
        };
        // _exit skips the test run's own exit handlers and destructors, which belong to the
        // parent. The code tells a failed update, 1, from a broken pipe, 2.
        _exit(kept.update([&row](const auto&) { return row.after; }) ? 0 : 1);
    }
    char byte = 0;
    // Blocks until the child has its temporary file written and stands just before the rename, so
    // the program started next surely meets a live writer.
    ASSERT_EQ(read(midway[0], &byte, 1), 1);
    {
        const Program meanwhile;
        EXPECT_TRUE(fs::exists(temporary()));
    }
    ASSERT_EQ(write(goOn[1], &byte, 1), 1);
    int written = 0;
    waitpid(writer, &written, 0);
    for (const int fd : {midway[0], midway[1], goOn[0], goOn[1]}) {
        close(fd);
    }
    EXPECT_TRUE(WIFEXITED(written) && WEXITSTATUS(written) == 0);
    EXPECT_EQ(contents(file()), row.after);
    EXPECT_FALSE(fs::exists(temporary()));
}

INSTANTIATE_TEST_SUITE_P(Files, Temporary, ::testing::ValuesIn(kTemporaries),
                         [](const auto& info) { return std::string(info.param.name); });

// Two copies at once, one through the game's writer and one writing in
// place, each changing settings the other leaves alone: both are kept.
TEST(TwoCopies, changingSettingsAtOnceKeepEachOthersChanges) {
    XdgFolders folders;
    constexpr int kChanges = 100;
    // Forked after the folders are made, so both processes share one file, and before background
    // writing is turned on, so the child writes in place.
    const pid_t other = fork();
    if (other == 0) {
        SettingsKeeper kept;
        for (int i = 0; i < kChanges; ++i) {
            // The last round has i at 99: volume 99 % 11 is 0, and 99 % 3 is 0, so mute ends on.
            kept.change({.volume = i % 11, .mute = i % 3 == 0});
        }
        _exit(kept.allWritten() ? 0 : 1);
    }
    keepInBackground(true);
    SettingsKeeper kept;
    for (int i = 0; i < kChanges; ++i) {
        // At 99 the zoom is 1 + 99 % 4, which is 4, and 99 is odd, so fullscreen ends on.
        kept.change({.zoom = 1 + i % 4, .fullscreen = i % 2 == 1});
    }
    int status = 0;
    waitpid(other, &status, 0);
    // This copy's writes run in the background, so they must be over before the keeper is asked
    // whether all were written.
    EXPECT_TRUE(keptWriter().flush());
    keepInBackground(false);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(kept.allWritten());
    // The last of each copy's changes.
    EXPECT_EQ(loadSettings(), (Settings{4, true, 0, true}));
}

// This copy's write fails; another copy then changes the same setting, and
// one this copy left alone, and its write lands; this copy's retry keeps
// the other's change where it is the newer by the clock of the changes, and
// still writes its own where its own is.
TEST(TwoCopies, aRetryNeverUndoesTheOthersNewerChange) {
    const struct {
        const char* name;
        std::int64_t changedHere;
        int zoomKept;
    } rows[] = {
        {"the other's change is the newer", 1000, 3},
        {"this copy's change is the newer", 3000, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        XdgFolders folders;
        put(folders.settings(), formatSettings(Settings{1, false, 5, false}));
        // Each keeper is given its own clock, so the times of the changes are fixed whatever order
        // the writes land in: the other's changes are always at 2000, this copy's at 1000 or 3000.
        SettingsKeeper here([&row] { return row.changedHere; });
        SettingsKeeper other([] { return std::int64_t{2000}; });
        {
            const DiskFull full;
            here.change({.zoom = 2, .fullscreen = false});
        }
        ASSERT_FALSE(here.allWritten());
        ASSERT_EQ(loadSettings(), (Settings{1, false, 5, false}));

        other.change({.zoom = 3, .fullscreen = false});
        other.change({.volume = 7, .mute = false});
        ASSERT_TRUE(other.allWritten());

        // The other's zoom of 3 from 2000 beats a 2 from 1000 but yields to a 2 from 3000. Volume
        // 7 stays either way, as this copy never changed the volume. A change that loses still
        // counts as written, so nothing is left to retry.
        here.retry();
        EXPECT_TRUE(here.allWritten());
        EXPECT_EQ(loadSettings(), (Settings{row.zoomKept, false, 7, false}));
        // Once more, with nothing new: nothing moves.
        here.retry();
        EXPECT_EQ(loadSettings(), (Settings{row.zoomKept, false, 7, false}));
    }
}

} // namespace
