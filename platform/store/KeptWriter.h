// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Kept files are written off the program thread: a slow disk, or another
// copy of the game holding a file's lock, must never freeze a screen.

#include "platform/store/KeptFile.h"

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// One thread that runs KeptFile::update for whoever posts. It starts with
// the first write and sleeps while there is nothing to write.
class KeptWriter {
public:
    using Done = std::function<void(bool written)>;

    KeptWriter();
    // Drops what still waits and lets the write in hand finish.
    ~KeptWriter();
    KeptWriter(const KeptWriter&) = delete;
    KeptWriter& operator=(const KeptWriter&) = delete;

    // Queues file.update(change) and returns at once. A write to the same
    // file that has not begun yet is dropped, `done` and all: only the
    // latest counts, so `change` must stand for every write before it, and
    // hold copies, or shared state it reads under a lock when it runs; never
    // references to state that moves on. `done` runs on the writer's thread
    // once the write is over.
    void post(KeptFile file, KeptFile::Change change, Done done = {});
    // The same, not before `after` has passed; a write to the same file
    // posted meanwhile takes its place and runs at once.
    void postLater(std::chrono::milliseconds after, KeptFile file, KeptFile::Change change,
                   Done done = {});
    // Waits until everything posted so far is over, writes posted for later
    // aside. False when `patience` ran out first.
    bool flush(std::chrono::milliseconds patience);
    bool flush();
    // Brings the writes posted for later forward to now.
    void runLaterNow();
    // Drops the writes posted for later.
    void dropLater();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// How long the program's end waits for writes still in hand: another copy
// that holds a lock must not keep this one from ending.
constexpr auto kKeptWritesAtExit = std::chrono::seconds(1);

// The game's writes. In place, as KeptFile::update, until the program's
// event loop runs; from then on through the game's one writer, and then
// true only says the write was posted. False when there is no place for
// the file at all.
bool keepFile(KeptFile file, KeptFile::Change change, KeptWriter::Done done = {});
// A write tried again `after` a while, through the writer; false, and
// nothing posted, while the writer is off.
bool keepFileLater(std::chrono::milliseconds after, KeptFile file, KeptFile::Change change,
                   KeptWriter::Done done = {});
// The event loop turns the writer on; the program's end turns it off.
void keepInBackground(bool on);
// The game's one writer. It is never destroyed, so an exit() at any moment
// finds no thread to join and no state gone from under it.
KeptWriter& keptWriter();
// At the program's end: waits at most kKeptWritesAtExit for the writes
// still in hand, drops those posted for later, then writes are done in
// place again. False when some were left unfinished.
bool finishKeptWrites();

} // namespace platform
