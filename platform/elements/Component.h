// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/Dispatcher.h"

#include <string>

namespace platform {

class TForm;

// Anything a layout declares on a screen: the elements drawn on it and the
// invisible timers and sound players.
class Component {
public:
    Component(TForm& owner, std::string name);
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    const std::string& Name() const { return name_; }
    TForm& Owner() const { return owner_; }
    // The element kind as layouts spell it ("Label", "Timer", ...).
    virtual const char* kind() const = 0;

private:
    TForm& owner_;
    std::string name_;
};

} // namespace platform
