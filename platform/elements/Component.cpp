// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/elements/Component.h"

#include "platform/elements/Form.h"

namespace platform {

// Only the address is handed over: the derived part isn't built yet, so kind() can't be called.
Component::Component(TForm& owner, std::string name) : owner_(owner), name_(std::move(name)) {
    owner.registerComponent(*this);
}

} // namespace platform
