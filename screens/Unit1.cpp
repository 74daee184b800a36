// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/Unit1.h"

#include "game/Unit2.h"
#include "game/Unit3.h"
#include "game/Unit5.h"
#include "game/Unit6.h"
#include "screens/Unit4.h"
#include "screens/Unit8.h"
#include "screens/Unit9.h"

TFmain* Fmain = nullptr;

TFmain::TFmain(platform::Services& services) : TForm(services, "screens/Unit1.json") {
    bind<TFmain>({
        {"Button1Click", &TFmain::Button1Click},
        {"Button2Click", &TFmain::Button2Click},
        {"Button3Click", &TFmain::Button3Click},
        {"Button4Click", &TFmain::Button4Click},
        {"Button5Click", &TFmain::Button5Click},
    });
}

// A mode screen comes back exactly as it was left, a game still running in
// it included; its chooser is offered on top every time.
void TFmain::Button1Click() {
    Form3->Show();
    Hide();
    Form6->Show();
}

void TFmain::Button2Click() {
    Form2->Show();
    Hide();
    Form5->Show();
}

void TFmain::Button3Click() {
    Form4->Close();
}

void TFmain::Button4Click() {
    Form9->Show();
    Hide();
}

void TFmain::Button5Click() {
    Form8->Show();
    Hide();
}
