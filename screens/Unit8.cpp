// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/Unit8.h"

#include "screens/Unit1.h"

TForm8* Form8 = nullptr;

TForm8::TForm8(platform::Services& services) : TForm(services, "screens/Unit8.json") {
    bind<TForm8>({{"Button1Click", &TForm8::Button1Click}});
}

// Shows the menu before hiding this form, so Fmain has to be set before the button works.
void TForm8::Button1Click() {
    Fmain->Visible = true;
    Hide();
}
