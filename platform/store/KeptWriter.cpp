// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/KeptWriter.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace platform {

namespace {

struct Job {
    std::string key; // the file's path: one write per file waits at most
    KeptFile file;
    KeptFile::Change change;
    KeptWriter::Done done;
};

bool run(const Job& job) {
    bool written = false;
    // A change that throws (out of memory) costs this write, not the program.
    try {
        written = job.file.update(job.change);
    } catch (...) {
    }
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
    bool busy = false;
    bool stopping = false;
    std::thread thread;

    bool drained() const { return waiting.empty() && !busy; }

    void loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !waiting.empty(); });
            if (stopping) {
                return;
            }
            {
                const Job job = std::move(waiting.front());
                waiting.pop_front();
                busy = true;
                lock.unlock();
                run(job);
            }
            lock.lock();
            busy = false;
            if (waiting.empty()) {
                idle.notify_all();
            }
        }
    }
};

KeptWriter::KeptWriter() : state_(std::make_unique<State>()) {}

KeptWriter::~KeptWriter() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->waiting.clear();
    }
    state_->wake.notify_one();
    if (state_->thread.joinable()) {
        state_->thread.join();
    }
}

void KeptWriter::post(KeptFile file, KeptFile::Change change, Done done) {
    Job job{file.path().string(), std::move(file), std::move(change), std::move(done)};
    std::optional<Job> dropped; // let go outside the lock
    {
        const std::lock_guard lock(state_->mutex);
        auto& waiting = state_->waiting;
        bool replaced = false;
        for (Job& queued : waiting) {
            if (queued.key == job.key) {
                dropped.emplace(std::exchange(queued, std::move(job)));
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            waiting.push_back(std::move(job));
        }
        if (!state_->thread.joinable()) {
            state_->thread = std::thread([state = state_.get()] { state->loop(); });
        }
    }
    state_->wake.notify_one();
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

bool keepFile(KeptFile file, KeptFile::Change change, KeptWriter::Done done) {
    if (file.path().empty()) {
        if (done) {
            done(false);
        }
        return false;
    }
    if (!inBackground) {
        return run({{}, std::move(file), std::move(change), std::move(done)});
    }
    keptWriter().post(std::move(file), std::move(change), std::move(done));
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
    inBackground = false;
    return finished;
}

} // namespace platform
