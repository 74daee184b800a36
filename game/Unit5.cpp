// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Unit5.h"

#include "game/Unit2.h"

TForm5* Form5 = nullptr;

// The race screen is made before its chooser.
TForm5::TForm5(platform::Services& services)
    : VehicleChooser(services, "game/Unit5.json", *Form2, Form2->Shape3) {
    bind<TForm5>({{"EscapeKeyDown", &TForm5::EscapeKeyDown}});
}

void TForm5::EscapeKeyDown() {
    Close();
}
