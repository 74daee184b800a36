// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::audio {

// Something rendered ahead of the sound card on the render-ahead thread.
class AheadJob {
public:
    virtual ~AheadJob() = default;
    // Render-ahead thread: renders one step if there is room for it. False
    // if there was nothing to do.
    virtual bool renderAhead() = 0;
};

// The audio layer's own thread that renders the tunes ahead of the card.
// FluidSynth's reverb runs in an OpenMP region whose team libgomp allocates
// and frees on every render, so a synth must never render on the card's
// thread: it renders here, the card's thread only copies. The thread sleeps
// while every job's room is filled, and wakes only when asked to.
class RenderAhead {
public:
    RenderAhead() = default;
    // Stops and joins the thread; every job is gone by then.
    ~RenderAhead();
    RenderAhead(const RenderAhead&) = delete;
    RenderAhead& operator=(const RenderAhead&) = delete;

    // Program thread. The thread starts with the first job.
    void add(AheadJob* job);
    // Program thread. Once it returns, the job is not touched again.
    void remove(AheadJob* job);

    // Any thread, the card's included: a job may have something to do.
    // Never waits, locks or allocates.
    void wake();

private:
    void run();

    std::mutex mutex_; // over jobs_, never taken by the card's thread
    std::vector<AheadJob*> jobs_;
    std::atomic<std::uint32_t> work_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace platform::audio
