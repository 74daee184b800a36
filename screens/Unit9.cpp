// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/Unit9.h"

#include "screens/Unit1.h"

TForm9* Form9 = nullptr;

TForm9::TForm9(platform::Services& services) : TForm(services, "screens/Unit9.json") {
    bind<TForm9>({{"Button1Click", &TForm9::Button1Click}});
}

// Hides this form before the menu appears, so Fmain has to be set before the button works.
void TForm9::Button1Click() {
    Hide();
    Fmain->Visible = true;
}
