// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/RealClock.h"

#include <QDateTime>
#include <QTimer>

namespace platform {

// Counts time from construction and gives each periodic callback a QTimer of its own, held by id
// until stop or the destructor takes it. Ticks need a running Qt event loop.
RealClock::RealClock() {
    elapsed_.start();
}

RealClock::~RealClock() {
    for (auto& [id, timer] : timers_) {
        delete timer;
    }
}

std::int64_t RealClock::now() const {
    return elapsed_.elapsed();
}

TimerId RealClock::start(int periodMs, std::function<void()> fire) {
    const TimerId id = next_++;
    auto* timer = new QTimer;
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(periodMs);
    QObject::connect(timer, &QTimer::timeout, timer, std::move(fire));
    timers_[id] = timer;
    timer->start();
    return id;
}

void RealClock::stop(TimerId id) {
    auto it = timers_.find(id);
    // Stopping an id twice does nothing.
    if (it == timers_.end()) {
        return;
    }
    // A timer may be stopped from inside its own tick: delete it afterwards.
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

std::uint64_t RealClock::seed() const {
    // Wall-clock time, since now() restarts near zero with each clock.
    return static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch());
}

} // namespace platform
