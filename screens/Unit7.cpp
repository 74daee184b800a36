// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/Unit7.h"

#include "screens/Unit1.h"

TForm7* Form7 = nullptr;

namespace {

// The banner restarts at the right edge once it has left the screen on the left.
constexpr int kBannerStartLeft = 496;
constexpr int kBannerGoneLeft = -480;
constexpr int kBannerStep = 2;

} // namespace

TForm7::TForm7(platform::Services& services) : TForm(services, "screens/Unit7.json") {
    bind<TForm7>({
        {"FormShow", &TForm7::FormShow},
        {"Timer1Timer", &TForm7::Timer1Timer},
        {"Button1Click", &TForm7::Button1Click},
    });
}

void TForm7::FormShow() {
    MediaPlayer1.Play();
}

void TForm7::Timer1Timer() {
    if (Label1.Left < kBannerGoneLeft) {
        Label1.Left = kBannerStartLeft;
    } else {
        Label1.Left -= kBannerStep;
    }
}

void TForm7::Button1Click() {
    MediaPlayer1.Stop();
    Fmain->Visible = true;
    Hide();
}
