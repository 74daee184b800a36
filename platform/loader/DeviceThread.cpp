// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/loader/DeviceThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace platform::loader {

namespace {

// Shows in the thread list, next to SDL's own audio thread.
constexpr char kThreadName[] = "zvortan-devices";

class Owner {
public:
    void post(std::function<void()> job) {
        {
            const std::scoped_lock lock(mutex_);
            jobs_.push_back(std::move(job));
            if (!started_) {
                started_ = true;
                std::thread([this] { run(); }).detach();
            }
        }
        wake_.notify_one();
    }

private:
    void run() {
        pthread_setname_np(pthread_self(), kThreadName);
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Outside the lock: a job may stall in the server for as long
            // as the server stalls, and posting must never wait for that.
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool started_ = false;
};

Owner& owner() {
    // Never destroyed: the thread may still be inside a job when exit()
    // tears down the statics.
    static Owner* const instance = new Owner;
    return *instance;
}

} // namespace

void postToDeviceThread(std::function<void()> job) {
    owner().post(std::move(job));
}

Background deviceThread() {
    return [](std::function<void()> job) { postToDeviceThread(std::move(job)); };
}

} // namespace platform::loader
