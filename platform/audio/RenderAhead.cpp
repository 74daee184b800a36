// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/private/RenderAhead.h"

#include <algorithm>
#include <pthread.h>

namespace platform::audio {

namespace {

constexpr char kThreadName[] = "zvortan-ahead";

} // namespace

RenderAhead::~RenderAhead() {
    if (thread_.joinable()) {
        stopping_.store(true, std::memory_order_release);
        wake();
        thread_.join();
    }
}

void RenderAhead::add(AheadJob* job) {
    {
        const std::scoped_lock lock(mutex_);
        jobs_.push_back(job);
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { run(); });
        }
    }
    wake();
}

void RenderAhead::remove(AheadJob* job) {
    const std::scoped_lock lock(mutex_);
    std::erase(jobs_, job);
}

void RenderAhead::wake() {
    work_.fetch_add(1, std::memory_order_release);
    work_.notify_one();
}

// Never joined if exit() comes first: it then keeps to the heap objects of
// an engine that is never destroyed.
void RenderAhead::run() {
    pthread_setname_np(pthread_self(), kThreadName);
    for (;;) {
        const std::uint32_t seen = work_.load(std::memory_order_acquire);
        if (stopping_.load(std::memory_order_acquire)) {
            return;
        }
        bool busy = false;
        {
            const std::scoped_lock lock(mutex_);
            for (AheadJob* job : jobs_) {
                busy = job->renderAhead() || busy;
            }
        }
        if (!busy) {
            // Whatever asks for work after `seen` was read ends this at once.
            work_.wait(seen, std::memory_order_acquire);
        }
    }
}

} // namespace platform::audio
