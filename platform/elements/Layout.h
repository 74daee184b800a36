// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

class TForm;

// Gives the screen's elements their layout values and binds their events.
// A layout that names an element, property or handler the screen class
// doesn't have, or leaves one of its elements or handlers out, throws LayoutError.
void loadLayout(TForm& form);

} // namespace platform
