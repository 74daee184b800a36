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
    std::string programPath() const;
    // Where graphics/, sounds/ and fonts/ are: beside the program in a build,
    // or where an install put them, found from the program's own folder.
    std::string dataDir() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
