#pragma once

#include <memory>
#include <string>

namespace platform {

class Clock;

// The window system connection for one program run, and its real clock.
class Toolkit {
public:
    Toolkit(int& argc, char** argv);
    ~Toolkit();

    Clock& clock();
    // The executable, and the folder it stands in (where the data folders are).
    std::string programPath() const;
    std::string programDir() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
