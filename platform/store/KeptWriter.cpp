// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/KeptWriter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Runs file updates one at a time on a background thread that the first post starts. Jobs wait in
// a queue under one mutex, at most one per path, each with the time it falls due; the loop takes
// out the earliest and runs it with the mutex free, so a post does not wait for the disk. `wake`
// tells the thread of new jobs, changed times or the end, and `idle` tells flush that nothing due
// is left. The free functions at the end choose between this thread and writing in place by the
// inBackground flag.
struct Job {
    std::string key; // the file's path: one write per file waits at most
    KeptFile file;
    KeptFile::Change change;
    KeptWriter::Done done;
    Clock::time_point due;
};

bool run(const Job& job) {
    bool written = false;
    // A change that throws (out of memory) costs this write, not the program.
    try {
        written = job.file.update(job.change);
    } catch (...) {
    }
    // Reached after a throw too, with false, so a caller that tries again from `done` still hears
    // of the failure.
    if (job.done) {
        job.done(written);
    }
    return written;
}

std::atomic<bool> inBackground{false};

} // namespace

struct KeptWriter::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> waiting;
    // Set while a job is out of the queue and running, when `waiting` alone would make it look
    // finished.
    bool busy = false;
    bool stopping = false;
    std::thread thread;

    // The write to run first: the one whose time came earliest.
    std::deque<Job>::iterator next() {
        // The queue is in order of arrival, not of time, hence the full scan; among equal times
        // the one nearest the front wins. Call it with the mutex held and the queue not empty.
        return std::min_element(waiting.begin(), waiting.end(),
                                [](const Job& a, const Job& b) { return a.due < b.due; });
    }
    // Needs the mutex held. A job due in 30 seconds does not count, so flush returns without
    // waiting for it.
    bool drained() {
        const Clock::time_point now = Clock::now();
        return !busy && std::none_of(waiting.begin(), waiting.end(),
                                     [now](const Job& job) { return job.due <= now; });
    }

    void loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !waiting.empty(); });
            if (stopping) {
                return;
            }
            const auto first = next();
            if (first->due > Clock::now()) {
                // The mutex is free during this wait, so a post may have changed the queue and
                // made `first` invalid; going round again picks afresh, whether the time came, a
                // sooner job arrived or the end was called.
                wake.wait_until(lock, first->due);
                continue;
            }
            {
                // The job lives in this inner block so that it, and whatever its functions hold,
                // is destroyed before the mutex is taken again.
                const Job job = std::move(*first);
                waiting.erase(first);
                busy = true;
                // A `done` may post the next try itself, which would deadlock if the mutex were
                // still held here.
                lock.unlock();
                run(job);
            }
            lock.lock();
            busy = false;
            if (drained()) {
                idle.notify_all();
            }
        }
    }

    void post(Job job) {
        std::optional<Job> dropped; // let go outside the lock
        {
            const std::lock_guard lock(mutex);
            const auto queued = std::find_if(waiting.begin(), waiting.end(),
                                             [&](const Job& q) { return q.key == job.key; });
            // A queued write due in 30 seconds and a new one due now leave the new one, due now; a
            // queued one already due keeps its time even if the new one asked for a delay.
            if (queued != waiting.end()) {
                // The newer write stands for both, at the sooner time.
                job.due = std::min(job.due, queued->due);
                dropped.emplace(std::exchange(*queued, std::move(job)));
            } else {
                waiting.push_back(std::move(job));
            }
            // Checked under the mutex, so two posts at once can't start two threads. The new
            // thread waits for the mutex until this post lets it go.
            if (!thread.joinable()) {
                thread = std::thread([this] { loop(); });
            }
        }
        wake.notify_one();
    }
};

KeptWriter::KeptWriter() : state_(std::make_unique<State>()) {}

KeptWriter::~KeptWriter() {
    {
        const std::lock_guard lock(state_->mutex);
        // Set under the mutex, or the thread could test the flag, miss the wake-up and sleep on
        // while join waits for it.
        state_->stopping = true;
        state_->waiting.clear();
    }
    state_->wake.notify_one();
    if (state_->thread.joinable()) {
        state_->thread.join();
    }
}

void KeptWriter::post(KeptFile file, KeptFile::Change change, Done done) {
    postLater({}, std::move(file), std::move(change), std::move(done));
}

void KeptWriter::postLater(std::chrono::milliseconds after, KeptFile file, KeptFile::Change change,
                           Done done) {
    std::string key = file.path().string();
    state_->post({std::move(key), std::move(file), std::move(change), std::move(done),
                  Clock::now() + after});
}

bool KeptWriter::flush(std::chrono::milliseconds patience) {
    std::unique_lock lock(state_->mutex);
    return state_->idle.wait_for(lock, patience, [this] { return state_->drained(); });
}

bool KeptWriter::flush() {
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [this] { return state_->drained(); });
    return true;
}

void KeptWriter::runLaterNow() {
    {
        const std::lock_guard lock(state_->mutex);
        const Clock::time_point now = Clock::now();
        for (Job& job : state_->waiting) {
            // Jobs already overdue keep their earlier time, and with it their place ahead of the
            // ones brought forward.
            job.due = std::min(job.due, now);
        }
    }
    state_->wake.notify_one();
}

void KeptWriter::dropLater() {
    std::deque<Job> dropped; // let go outside the lock
    {
        const std::lock_guard lock(state_->mutex);
        const Clock::time_point now = Clock::now();
        // Jobs already due move to the front in their old order and stay; the rest go behind
        // `later` and are taken out.
        const auto later = std::stable_partition(state_->waiting.begin(), state_->waiting.end(),
                                                 [now](const Job& job) { return job.due <= now; });
        std::move(later, state_->waiting.end(), std::back_inserter(dropped));
        state_->waiting.erase(later, state_->waiting.end());
    }
}

bool keepFile(KeptFile file, KeptFile::Change change, KeptWriter::Done done) {
    if (file.path().empty()) {
        if (done) {
            done(false);
        }
        return false;
    }
    if (!inBackground) {
        // A write in place never enters the queue, so its key and due time stay empty.
        return run({{}, std::move(file), std::move(change), std::move(done), {}});
    }
    keptWriter().post(std::move(file), std::move(change), std::move(done));
    return true;
}

bool keepFileLater(std::chrono::milliseconds after, KeptFile file, KeptFile::Change change,
                   KeptWriter::Done done) {
    // Unlike keepFile, a refusal here does not call `done`; the caller has the return value alone
    // to go by.
    if (!inBackground || file.path().empty()) {
        return false;
    }
    keptWriter().postLater(after, std::move(file), std::move(change), std::move(done));
    return true;
}

void keepInBackground(bool on) {
    inBackground = on;
}

KeptWriter& keptWriter() {
    static KeptWriter* const writer = new KeptWriter;
    return *writer;
}

bool finishKeptWrites() {
    const bool finished = !inBackground || keptWriter().flush(kKeptWritesAtExit);
    // The flag goes off before the queue is cleared, so a keepFileLater call that comes after this
    // posts nothing new.
    inBackground = false;
    keptWriter().dropLater();
    return finished;
}

} // namespace platform
