// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/Unit4.h"

#include "screens/Unit1.h"

TForm4* Form4 = nullptr;

namespace {

// Where each title piece stops, and how far it moves per fast tick.
constexpr int kZStop = 8;
constexpr int kZStep = 20;
constexpr int kVortanStart = 66;
constexpr int kVortanStop = 76;
constexpr int kVortanStep = 30;
constexpr int kNinetyNineStop = 215;
constexpr int kNinetyNineStep = 25;

} // namespace

TForm4::TForm4(platform::Services& services) : TForm(services, "screens/Unit4.json") {
    bind<TForm4>({
        {"FormShow", &TForm4::FormShow},
        {"FormClick", &TForm4::FormClick},
        {"Label3Click", &TForm4::Label3Click},
        {"Label4Click", &TForm4::Label4Click},
        {"Label5Click", &TForm4::Label5Click},
        {"Timer1Timer", &TForm4::Timer1Timer},
        {"Timer2Timer", &TForm4::Timer2Timer},
        {"Timer3Timer", &TForm4::Timer3Timer},
    });
}

void TForm4::FormShow() {
    Timer1.Enabled = true;
}

void TForm4::Timer1Timer() {
    if (Label1.Visible && Label6.Visible) {
        Label1.Visible = false;
        Label6.Visible = false;
        Label2.Visible = true;
    }
    if (Label2.Visible) {
        Timer3.Enabled = true;
        Timer1.Enabled = false;
    }
}

// Never switched off: later ticks find the fast timer already running.
void TForm4::Timer3Timer() {
    Timer2.Enabled = true;
}

// Each step reads the positions as the previous step left them, so one tick
// can end one piece's flight and start the next. Never switched off either.
void TForm4::Timer2Timer() {
    Label2.Visible = false;
    if (Label4.Top < kZStop) {
        MediaPlayer1.Play();
        Label4.Top += kZStep;
    }
    if (Label4.Top > kZStop && Label5.Left <= kVortanStart) {
        MediaPlayer1.Stop();
        MediaPlayer2.Play();
        Label5.Left += kVortanStep;
    }
    if (Label5.Left >= kVortanStop && Label3.Top >= kNinetyNineStop) {
        MediaPlayer2.Stop();
        MediaPlayer3.Play();
        Label3.Top -= kNinetyNineStep;
    }
}

// A click on the background before the first tick ends the sequence for good.
void TForm4::FormClick() {
    Timer1.Enabled = false;
    toMainMenu();
}

// A click on a title piece leaves every timer running: the sequence goes on
// hidden, its sounds over the menu.
void TForm4::Label3Click() {
    toMainMenu();
}

void TForm4::Label4Click() {
    toMainMenu();
}

void TForm4::Label5Click() {
    toMainMenu();
}

void TForm4::toMainMenu() {
    Fmain->Show();
    Hide();
}
