// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Unit6.h"

#include "game/Unit3.h"

TForm6* Form6 = nullptr;

// The arcade screen is made before its chooser.
TForm6::TForm6(platform::Services& services)
    : VehicleChooser(services, "game/Unit6.json", *Form3, Form3->Shape3) {}
