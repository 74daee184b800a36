// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/loader/DeviceThread.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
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

// Where the PulseAudio client library (PipeWire's stands in for it) would
// look for its server, as it decides.
std::string pulseSocket() {
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) {
        const std::string named = server;
        return named.starts_with("unix:") ? named.substr(5) : std::string{};
    }
    if (const char* runtime = std::getenv("PULSE_RUNTIME_PATH"); runtime && *runtime) {
        return std::string(runtime) + "/native";
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        return std::string(runtime) + "/pulse/native";
    }
    return {};
}

std::string pipeWireSocket() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime ? std::string(runtime) + "/pipewire-0" : std::string{};
}

// What a file's identity and last change say, folded into one word; a
// file that is not there says nothing.
std::uint64_t stamp(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_ino) * 1000003u ^
           static_cast<std::uint64_t>(info.st_ctim.tv_sec) * 1000000000u ^
           static_cast<std::uint64_t>(info.st_ctim.tv_nsec);
}

} // namespace

std::uint64_t soundOutletsStamp() {
    // Read once: the environment is the program's own and never changes.
    static const std::string pulse = pulseSocket();
    static const std::string pipeWire = pipeWireSocket();
    std::uint64_t all = stamp("/dev/snd");
    for (const std::string* path : {&pulse, &pipeWire}) {
        all = all * 31 + stamp(*path);
    }
    return all;
}

void postToDeviceThread(std::function<void()> job) {
    owner().post(std::move(job));
}

Background deviceThread() {
    return [](std::function<void()> job) { postToDeviceThread(std::move(job)); };
}

} // namespace platform::loader
