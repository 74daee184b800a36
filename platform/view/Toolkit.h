// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

class Clock;

// The window system the toolkit is pointed at before it starts.
enum class WindowSystem {
    AsRequested, // the player named one and it can be used, or it is not ours to check
    X11,
    Wayland,
    None, // nothing to show the game on
};

// `requested` is QT_QPA_PLATFORM as set (empty when unset). Unasked, an X
// server that answers wins, Xwayland included: there the screens stand where
// they ask to, a chooser over its mode screen and the intro centred, and keep
// the title-bar buttons they have; a Wayland compositor places every window
// itself and gives each all three buttons.
WindowSystem chooseWindowSystem(const std::string& requested, bool xAnswers, bool waylandAnswers);

// The window system connection for one program run, and its real clock.
class Toolkit {
public:
    // With no display to show the game on, or one that goes away while the
    // toolkit starts on it, says so in one line on the error stream and ends
    // the program with status 1.
    Toolkit(int& argc, char** argv);
    ~Toolkit();

    Clock& clock();
    std::string programPath() const;
    // Where graphics/, sounds/ and fonts/ are: beside the program in a build,
    // or where an install put them, found from the program's own folder.
    std::string dataDir() const;
    // Runs `then` once, after the first frame a window paints has gone out
    // to the window system: what would only hold that frame back waits for it.
    void afterFirstFrame(std::function<void()> then);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
