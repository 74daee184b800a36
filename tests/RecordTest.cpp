// SPDX-License-Identifier: GPL-3.0-or-later
// The arcade's record: what a file at its place shows, how a better game
// replaces it, and what several copies of the game and killed writers leave
// there. Each test points the XDG folders at a fresh folder of its own.

#include "Harness.h"
#include "KeptFiles.h"

#include "game/BestScore.h"
#include "game/Unit3.h"
#include "platform/store/KeptFile.h"
#include "platform/store/KeptWriter.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Cars on the right pass the player until the score is reached.
void newArcadeGameTo(Program& p, int score) {
    p.app->random().setSource([](int n) { return n == 6 ? 0 : 115; });
    p.key(*Form3, VK_RETURN);
    for (int guard = 0; guard < 2000 && Unit3::Score < score; ++guard) {
        p.advance(40);
    }
}

// A game that scores `passes` and ends with a car coming down on the player.
void playArcade(Program& p, int passes) {
    // The car placed at the last pass is the one that comes down on the player.
    newArcadeGameTo(p, passes - 1);
    p.app->random().setSource([](int n) { return n == 6 ? 0 : 59; });
    for (int guard = 0; guard < 2000 && Form3->Timer1.Enabled; ++guard) {
        p.advance(40);
    }
    ASSERT_EQ(Unit3::Score, passes);
    ASSERT_TRUE(Form3->Shape4.Visible);
}

struct RecordCase {
    const char* name;
    // What is at the record's place before the game starts; empty: nothing.
    std::function<void(const fs::path&)> before;
    int shown;
    // Whether a better game may write its record there.
    bool replaced;
};

const RecordCase kRecordCases[] = {
    {"whole", [](const fs::path& f) { put(f, "7\n"); }, 7, true},
    {"missing", [](const fs::path&) {}, 0, true},
    {"empty", [](const fs::path& f) { put(f, ""); }, 0, true},
    {"notANumber", [](const fs::path& f) { put(f, "seven\n"); }, 0, true},
    {"cutShort", [](const fs::path& f) { put(f, "7"); }, 0, true},
    {"negative", [](const fs::path& f) { put(f, "-7\n"); }, 0, true},
    {"pastTheLargestScore", [](const fs::path& f) { put(f, "99999999999\n"); }, 0, true},
    {"trailingRubbish", [](const fs::path& f) { put(f, "7\n7\n"); }, 0, true},
    {"huge", [](const fs::path& f) { put(f, std::string(1 << 20, '7') + "\n"); }, 0, true},
    {"binary", [](const fs::path& f) { put(f, std::string("\0\xff\n", 3)); }, 0, true},
    // Unreadable even to root: a folder where the file should be. It can't
    // be replaced either, and that is told to nobody.
    {"unreadable", [](const fs::path& f) { fs::create_directories(f / "x"); }, 0, false},
};

class RecordFile : public ::testing::TestWithParam<RecordCase> {
protected:
    XdgFolders folders;
};

TEST_P(RecordFile, showsWhatItHoldsOrNoRecordAndTakesTheNextOne) {
    GetParam().before(folders.record());
    Program p;
    p.goTo(Place::Arcade);
    EXPECT_EQ(Form3->RecordLabel.Caption.get(), "Рекорд: " + std::to_string(GetParam().shown));
    playArcade(p, 9);
    EXPECT_EQ(Form3->RecordLabel.Caption.get(), "Рекорд: 9");
    if (GetParam().replaced) {
        EXPECT_EQ(contents(folders.record()), "9\n");
    }
    EXPECT_TRUE(p.reporter.errors.empty());
    EXPECT_TRUE(p.reporter.fatals.empty());
}

INSTANTIATE_TEST_SUITE_P(Contents, RecordFile, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

class Record : public ::testing::Test {
protected:
    XdgFolders folders;
};

TEST_F(Record, risesAsTheScorePassesItAndALowerGameLeavesItAlone) {
    put(folders.record(), "3\n");
    Program p;
    p.goTo(Place::Arcade);
    newArcadeGameTo(p, 4);
    EXPECT_EQ(Form3->RecordLabel.Caption, "Рекорд: 4");
    // Written when the game ends, not while it runs.
    EXPECT_EQ(contents(folders.record()), "3\n");
    // New Game cuts the game short: its score counts.
    p.key(*Form3, VK_RETURN);
    EXPECT_EQ(contents(folders.record()), "4\n");
    playArcade(p, 2);
    EXPECT_EQ(Form3->RecordLabel.Caption, "Рекорд: 4");
    EXPECT_EQ(contents(folders.record()), "4\n");
}

TEST_F(Record, aGameGoingOnWhenTheProgramEndsCountsToo) {
    {
        Program p;
        p.goTo(Place::Arcade);
        newArcadeGameTo(p, 2);
    }
    EXPECT_EQ(contents(folders.record()), "2\n");
}

// Each copy keeps the higher of its own best and the file's.
TEST_F(Record, twoCopiesOfTheGameNeverLoseEachOthersRecord) {
    game::BestScore first, second;
    first.refresh();
    second.refresh();
    first.offer(10);
    first.keep();
    second.offer(5);
    second.keep();
    EXPECT_EQ(contents(folders.record()), "10\n");
    EXPECT_EQ(second.best(), 10);
    second.offer(12);
    second.keep();
    first.offer(11);
    first.keep();
    EXPECT_EQ(contents(folders.record()), "12\n");
    EXPECT_EQ(first.best(), 12);
}

// Many processes write at once, each a record of its own: the best stays.
TEST_F(Record, writersRacingInSeveralProcessesLeaveTheBest) {
    constexpr int kWriters = 6;
    constexpr int kRounds = 30;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int round = 1; round <= kRounds; ++round) {
                game::BestScore mine;
                mine.offer(round * kWriters + w);
                mine.keep();
            }
            _exit(0);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(contents(folders.record()), std::to_string(kRounds * kWriters + kWriters - 1) + "\n");
}

// Killed after its new file is on the disk but before the rename: the old
// record stands, and the next record is written over what was left.
TEST_F(Record, aWriterKilledBeforeItsRenameLeavesTheOldRecordWhole) {
    put(folders.record(), "10\n");
    const int status = inChild([] {
        game::BestScore mine;
        mine.file().beforeRename = [] { raise(SIGKILL); };
        mine.offer(20);
        mine.keep();
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(contents(folders.record()), "10\n");

    game::BestScore next;
    next.refresh();
    EXPECT_EQ(next.best(), 10);
    next.offer(30);
    next.keep();
    EXPECT_EQ(contents(folders.record()), "30\n");
    for (const auto& entry : fs::directory_iterator(folders.record().parent_path())) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
}

// Killed anywhere at all while it writes record after record: whatever is
// on the disk is a whole record, never less than one it had finished.
TEST_F(Record, aWriterKilledAtAnyMomentLeavesAWholeRecord) {
    std::mt19937 random(7);
    for (int run = 0; run < 20; ++run) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            for (int score = 1;; ++score) {
                game::BestScore mine;
                mine.offer(run * 1000000 + score);
                mine.keep();
                const char done = 1;
                if (write(ready[1], &done, 1) != 1) {
                    _exit(1);
                }
            }
        }
        close(ready[1]);
        // Let it finish some writes, then kill it wherever it is.
        const int finished = 1 + int(random() % 20);
        char done = 0;
        for (int n = 0; n < finished; ++n) {
            ASSERT_EQ(read(ready[0], &done, 1), 1);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(ready[0]);
        const auto stored = game::parseRecord(contents(folders.record()));
        ASSERT_TRUE(stored.has_value())
            << "run " << run << ": \"" << contents(folders.record()) << "\"";
        EXPECT_GE(*stored, run * 1000000 + finished);
    }
}

// With the game's own writer, as the event loop turns it on.
class RecordWrittenLater : public Record {
protected:
    void SetUp() override { keepInBackground(true); }
    void TearDown() override {
        keptWriter().flush();
        keepInBackground(false);
    }
};

// The record of a game that ends while another copy writes: the game goes
// on at once, and the record and what the other copy had both count later.
TEST_F(RecordWrittenLater, aGameOverWhileAnotherCopyHoldsTheRecordGoesOnAndTheRecordLandsLater) {
    put(folders.record(), "3\n");
    Program p;
    p.goTo(Place::Arcade);
    {
        OtherCopyHolding other(folders.record());
        newArcadeGameTo(p, 4);
        p.key(*Form3, VK_RETURN); // New Game: the game of 4 is over
        EXPECT_TRUE(Form3->Timer1.Enabled);
        p.advance(40);
        EXPECT_EQ(Form3->RecordLabel.Caption, "Рекорд: 4");
        EXPECT_EQ(contents(folders.record()), "3\n");
        // Meanwhile the other copy sets a better record.
        put(folders.record(), "6\n");
    }
    ASSERT_TRUE(keptWriter().flush());
    EXPECT_EQ(contents(folders.record()), "6\n");
    // The record the late write found counts, without another look at the file.
    EXPECT_FALSE(Form3->record.offer(5));
    EXPECT_EQ(Form3->record.best(), 6);
}

} // namespace
