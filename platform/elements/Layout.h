// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace platform {

class TForm;

// Gives the screen's elements their layout values and binds their events.
// A layout that names an element, property or handler the screen class
// doesn't have, or leaves one of its elements or handlers out, throws LayoutError.
// A chooser names its mode screen among those made before it.
void loadLayout(TForm& form, const std::vector<TForm*>& madeBefore);

} // namespace platform
