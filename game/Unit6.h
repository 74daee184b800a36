// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/VehicleChooser.h"

// The arcade's vehicle chooser.
class TForm6 : public game::VehicleChooser {
public:
    explicit TForm6(platform::Services& services);
};

extern TForm6* Form6;
