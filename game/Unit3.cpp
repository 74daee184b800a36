// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Unit3.h"

#include "screens/Unit1.h"
#include "screens/Unit4.h"

#include <string>

TForm3* Form3 = nullptr;

namespace Unit3 {
int Score = 0;
int PassCount = 0;
} // namespace Unit3

using namespace Unit3;

namespace {

// The first car's fall, in pixels per tick; each pass adds one.
constexpr int kBaseFallStep = 7;
constexpr platform::Text kRecordCaption = platform::mark("Unit3/RecordLabel/record", "Рекорд: %1");

} // namespace

TForm3::TForm3(platform::Services& services) : TForm(services, "game/Unit3.json") {
    // The screen is made once per run: its counters start at zero with it.
    Score = PassCount = 0;
    bind<TForm3>({
        {"FormCreate", &TForm3::FormCreate},
        {"FormKeyDown", &TForm3::FormKeyDown},
        {"SpeedButton2Click", &TForm3::SpeedButton2Click},
        {"SpeedButton1Click", &TForm3::SpeedButton1Click},
        {"SpeedButton3Click", &TForm3::SpeedButton3Click},
        {"Timer1Timer", &TForm3::Timer1Timer},
        {"FormShow", &TForm3::FormShow},
        {"PauseKeyDown", &TForm3::PauseKeyDown},
    });
}

// A game still going when the program ends counts too.
TForm3::~TForm3() {
    record.keep();
}

void TForm3::FormShow() {
    record.refresh();
    showRecord();
}

void TForm3::showRecord() {
    RecordLabel.Caption = platform::tr(kRecordCaption, std::to_string(record.best()));
}

void TForm3::gameOver() {
    record.keep();
    showRecord();
}

// Only a game in play can be held: before the first and after a crash
// nothing moves.
void TForm3::PauseKeyDown() {
    if (pause.on()) {
        pause.release();
    } else if (Timer1.Enabled) {
        pause.hold();
    }
}

void TForm3::FormCreate() {
    Randomize();
}

void TForm3::SpeedButton2Click() {
    pause.release();
    if (Timer1.Enabled) {
        gameOver();
    }
    road.loadEnemyPicture();
    MediaPlayer1.Play();
    Label2.Caption = "0";
    Label3.Caption = platform::tr(game::kGoMessage);
    road.restart();
    Score = 0;
    PassCount = 0;
    Timer1.Enabled = true;
}

void TForm3::Timer1Timer() {
    if (road.enemyPassed()) {
        road.loadEnemyPicture();
        Timer1.Enabled = false;
        road.placeEnemyAboveRoad();
        Shape3.Visible = true;
        PassCount += 1;
        Timer1.Enabled = true;
        Score += 1;
        Label2.Caption = std::to_string(Score);
        if (record.offer(Score)) {
            showRecord();
        }
    }
    if (road.collides()) {
        crashSound();
        road.showCollision();
        gameOver();
    } else {
        Shape5.Top += PassCount + kBaseFallStep;
    }
}

void TForm3::FormKeyDown(int key) {
    // Before the first game and after a crash the vehicle is hidden.
    if (!Shape3.Visible || pause.on()) {
        return;
    }
    if (road.steer(key, Shape1.Left, [this] { crashSound(); })) {
        gameOver();
    }
}

void TForm3::crashSound() {
    Mediaplayer2.Play();
    MediaPlayer1.Stop();
}

void TForm3::SpeedButton3Click() {
    MediaPlayer1.Stop();
    Hide();
    Fmain->Visible = true;
}

void TForm3::SpeedButton1Click() {
    Form4->Close();
}
