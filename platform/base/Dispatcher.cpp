// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/Dispatcher.h"

#include "platform/base/ErrorReporter.h"
#include "platform/base/Errors.h"

#include <exception>
#include <new>
#include <utility>

namespace platform {

namespace {

constexpr Text kOutOfMemory = mark("Error box/handler", "Out of memory");
constexpr Text kUnexpected = mark("Error box/handler", "Unexpected error");

struct Running {
    explicit Running(int& depth) : depth_(++depth) {}
    ~Running() { --depth_; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    int& depth_;
};

} // namespace

Dispatcher::Dispatcher(ErrorReporter& reporter, std::string title)
    : reporter_(reporter), title_(std::move(title)) {}

void Dispatcher::dispatch(const Handler& handler, bool fromTimer) {
    if (stopped_) {
        return;
    }
    const bool called = std::exchange(called_, false);
    if (running_ > 0 && !called) {
        ++reentries_;
    }
    {
        Running running(running_);
        try {
            handler();
        } catch (const HandlerError& e) {
            report(e.what(), fromTimer);
        } catch (const std::bad_alloc&) {
            report(tr(kOutOfMemory), fromTimer);
        } catch (const std::exception& e) {
            // Whatever else stops a handler is told too, and the game goes on.
            std::string text = e.what();
            while (!text.empty() && text.back() == '.') {
                text.pop_back();
            }
            report(text.empty() ? tr(kUnexpected) : text, fromTimer);
        } catch (...) {
            report(tr(kUnexpected), fromTimer);
        }
    }
    if (running_ == 0 && afterOutermost_) {
        afterOutermost_();
    }
}

void Dispatcher::call(const Handler& handler) {
    called_ = true;
    dispatch(handler);
}

// A report stays off the screen while the same one is still there (ticks go
// on under a message box). A failing tick says nothing the player has been
// told already: the next tick tries again, and a box every few ticks would
// make the game unplayable. A click is answered every time.
void Dispatcher::report(const std::string& message, bool fromTimer) {
    const std::string text = message + ".";
    if (onScreen_.count(text)) {
        return;
    }
    if (fromTimer && told_.count(text)) {
        return;
    }
    told_.insert(text);
    auto it = onScreen_.insert(text);
    // The failed handler has stopped: what runs under the box (ticks) runs
    // after it, not inside it.
    --running_;
    reporter_.showError(title_, text);
    ++running_;
    onScreen_.erase(it);
}

} // namespace platform
