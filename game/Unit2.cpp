// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Unit2.h"

#include "screens/Unit1.h"
#include "screens/Unit4.h"
#include "screens/Unit7.h"

#include <string>

TForm2* Form2 = nullptr;

namespace Unit2 {
int DistanceLeft = 0;
int SpeedBonus = 0;
int TimeLeft = 0;
} // namespace Unit2

using namespace Unit2;
using platform::VK_DOWN;
using platform::VK_LEFT;
using platform::VK_RIGHT;
using platform::VK_UP;

namespace {

constexpr int kRaceDistance = 50;
constexpr int kRaceTime = 50;
constexpr int kBaseFallStep = 2;
constexpr int kSpeedStep = 2;
// After a crash the oncoming car comes back from just above the road.
constexpr int kRespawnTop = -40;

constexpr platform::Text kWinMessage = platform::mark("Unit2/Label3/won", "YOU WIN!");
constexpr platform::Text kTimeUpMessage = platform::mark("Unit2/Label3/time up", "Time up");

} // namespace

TForm2::TForm2(platform::Services& services) : TForm(services, "game/Unit2.json") {
    // The screen is made once per run: its counters start at zero with it.
    DistanceLeft = SpeedBonus = TimeLeft = 0;
    bind<TForm2>({
        {"FormCreate", &TForm2::FormCreate},
        {"FormKeyDown", &TForm2::FormKeyDown},
        {"SpeedButton2Click", &TForm2::SpeedButton2Click},
        {"SpeedButton1Click", &TForm2::SpeedButton1Click},
        {"SpeedButton3Click", &TForm2::SpeedButton3Click},
        {"Timer1Timer", &TForm2::Timer1Timer},
        {"Timer2Timer", &TForm2::Timer2Timer},
        {"Timer3Timer", &TForm2::Timer3Timer},
        {"PauseKeyDown", &TForm2::PauseKeyDown},
    });
}

void TForm2::FormCreate() {
    Randomize();
}

void TForm2::SpeedButton2Click() {
    // A new game starts from a race going on as before the pause.
    pause.release();
    road.loadEnemyPicture();
    MediaPlayer1.Play();
    Label3.Caption = platform::tr(game::kGoMessage);
    Label2.Caption = std::to_string(kRaceDistance);
    Label5.Caption = std::to_string(kRaceTime);
    road.restart();
    DistanceLeft = kRaceDistance;
    SpeedBonus = 0;
    TimeLeft = kRaceTime;
    Timer1.Enabled = true;
    Timer3.Enabled = true;
}

void TForm2::Timer1Timer() {
    if (road.enemyPassed()) {
        road.loadEnemyPicture();
        Shape5.Visible = false;
        Timer1.Enabled = false;
        road.placeEnemyAboveRoad();
        Shape5.Visible = true;
        Shape3.Visible = true;
        DistanceLeft -= 1;
        Label2.Caption = std::to_string(DistanceLeft);
        const bool won = std::stoi(Label2.Caption) < 1;
        if (won) {
            Label3.Caption = platform::tr(kWinMessage);
            Timer2.Enabled = false;
            Shape5.Visible = false;
            Shape3.Visible = false;
            MediaPlayer1.Stop();
            Form7->Timer1.Enabled = true;
            Form7->Show();
            Hide();
        } else {
            Timer1.Enabled = true;
        }
    }
    if (road.collides()) {
        MediaPlayer2.Stop();
        road.showCollision();
        Timer2.Enabled = true;
    } else {
        Shape5.Top += SpeedBonus + kBaseFallStep;
    }
}

void TForm2::Timer2Timer() {
    Timer1.Enabled = false;
    road.placeEnemyOnRoad();
    Shape5.Top = kRespawnTop;
    Shape3.Left = game::kPlayerStartLeft;
    Shape4.Visible = false;
    Shape5.Visible = true;
    Shape3.Visible = true;
    Timer1.Enabled = true;
    SpeedBonus = 0;
    Timer2.Enabled = false;
}

void TForm2::Timer3Timer() {
    if (std::stoi(Label5.Caption) > 0) {
        TimeLeft -= 1;
        Label5.Caption = std::to_string(TimeLeft);
        return;
    }
    Label3.Caption = platform::tr(kTimeUpMessage);
    // The time-up tune's AutoRewind doubles as the once-per-run mark.
    if (MediaPlayer2.AutoRewind) {
        MediaPlayer2.AutoRewind = false;
        MediaPlayer1.Stop();
        MediaPlayer2.Rewind();
        MediaPlayer2.Play();
    }
    road.showExplosion(Shape3.Left);
}

void TForm2::FormKeyDown(int key) {
    switch (key) {
    case VK_UP:
        SpeedBonus += kSpeedStep;
        break;
    case VK_DOWN:
        SpeedBonus -= kSpeedStep;
        break;
    case VK_RIGHT:
    case VK_LEFT:
        if (Shape4.Visible || pause.on()) {
            break;
        }
        // A crash here is followed by the respawn, as after a collision.
        if (road.steer(key, Shape3.Left, [this] { MediaPlayer2.Stop(); })) {
            Timer2.Enabled = true;
        }
        break;
    default:
        break;
    }
}

// A race can be held while it moves: its tick, or the second after a crash
// while the clock runs on. Before the first game, and once it is won or its
// time is up, neither runs and there is nothing to hold.
void TForm2::PauseKeyDown() {
    if (pause.on()) {
        pause.release();
    } else if (Timer1.Enabled || Timer2.Enabled) {
        pause.hold();
    }
}

void TForm2::SpeedButton1Click() {
    MediaPlayer1.Stop();
    Fmain->Visible = true;
    Hide();
}

void TForm2::SpeedButton3Click() {
    Form4->Close();
}
