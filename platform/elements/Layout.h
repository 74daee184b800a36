// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform {

class TForm;

// Gives the screen's elements their layout values and binds their events.
// A layout that names an element, property or handler the screen class
// doesn't have, or leaves one of its elements or handlers out, throws LayoutError.
// A chooser names its mode screen among those made before it.
// `programValues` are the screen's texts the program around the elements
// reads (as the key card's place), by name: each is taken where it points.
void loadLayout(TForm& form, const std::vector<TForm*>& madeBefore,
                const std::map<std::string, std::string*>& programValues = {});

} // namespace platform
