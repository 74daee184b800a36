// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/Clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

// Time stands still until a test moves it; then every tick that falls due
// fires in time order, ties in the order the timers were started.
class ManualClock : public platform::Clock {
public:
    std::int64_t now() const override { return now_; }

    platform::TimerId start(int periodMs, std::function<void()> fire) override {
        const platform::TimerId id = next_++;
        timers_[id] = Entry{periodMs, now_ + periodMs, std::move(fire)};
        return id;
    }

    void stop(platform::TimerId id) override { timers_.erase(id); }

    std::uint64_t seed() const override { return 20261215; }

    // Runs `job` once, on the clock's next turn: what the program hands to a
    // worker thread runs here at a known time instead.
    void soon(std::function<void()> job) {
        const platform::TimerId id = next_;
        start(1, [this, id, job = std::move(job)] {
            stop(id);
            job();
        });
    }

    void advance(std::int64_t ms) {
        const std::int64_t target = now_ + ms;
        for (;;) {
            auto due = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                if (due == timers_.end() || it->second.due < due->second.due) {
                    due = it;
                }
            }
            if (due == timers_.end() || due->second.due > target) {
                break;
            }
            now_ = due->second.due;
            due->second.due += due->second.period;
            // The tick may stop or restart its own timer.
            std::function<void()> fire = due->second.fire;
            fire();
        }
        now_ = target;
    }

    std::size_t running() const { return timers_.size(); }

private:
    struct Entry {
        int period;
        std::int64_t due;
        std::function<void()> fire;
    };
    std::int64_t now_ = 0;
    platform::TimerId next_ = 1;
    std::map<platform::TimerId, Entry> timers_;
};
