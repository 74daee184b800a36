// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/VehicleChooser.h"

// The race's vehicle chooser.
class TForm5 : public game::VehicleChooser {
public:
    explicit TForm5(platform::Services& services);

    // Escape closes this chooser as its title bar's close button does.
    void EscapeKeyDown();
};

extern TForm5* Form5;
