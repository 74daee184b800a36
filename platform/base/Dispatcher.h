// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <set>
#include <string>

namespace platform {

class ErrorReporter;

using Handler = std::function<void()>;
using KeyHandler = std::function<void(int key)>;

// Every click, key, tick and close reaches its handler through here, under one
// error policy: a failure stops that handler and the player is told.
class Dispatcher {
public:
    // `title` heads every report.
    Dispatcher(ErrorReporter& reporter, std::string title);

    // Runs the handler of a click, key, tick or close; a failure stops it and
    // is reported to the player. `fromTimer` marks ticks, whose failures are
    // reported only once.
    void dispatch(const Handler& handler, bool fromTimer = false);
    // Runs a screen's own FormCreate or FormShow as part of whatever made or
    // showed it, which may be another handler.
    void call(const Handler& handler);
    // Handlers that began while another was still running. The event loop
    // hands out one at a time, so this stays 0.
    int reentries() const { return reentries_; }

    // Runs each time the outermost handler has finished.
    void afterOutermost(std::function<void()> then) { afterOutermost_ = std::move(then); }
    // Events still queued when the run ends find nobody home.
    void stop() { stopped_ = true; }

    const std::string& title() const { return title_; }

private:
    void report(const std::string& message, bool fromTimer);

    ErrorReporter& reporter_;
    std::string title_;
    std::function<void()> afterOutermost_;
    bool stopped_ = false;
    int running_ = 0;
    bool called_ = false;
    int reentries_ = 0;
    std::multiset<std::string> onScreen_;
    std::set<std::string> told_;
};

} // namespace platform
