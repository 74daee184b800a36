// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/BestScore.h"
#include "game/Pause.h"
#include "game/Road.h"
#include "platform/elements/Controls.h"
#include "platform/elements/Form.h"
#include "platform/elements/MediaPlayer.h"
#include "platform/elements/Timer.h"

// The arcade: endless play until the first crash, each passed car a point
// and a pixel more speed.
class TForm3 : public platform::TForm {
public:
    explicit TForm3(platform::Services& services);
    ~TForm3() override;

    platform::Line Shape1{*this, "Shape1"};
    platform::Line Shape2{*this, "Shape2"};
    platform::SpeedButton SpeedButton2{*this, "SpeedButton2"};
    platform::Label Label2{*this, "Label2"};
    platform::Image Shape5{*this, "Shape5"};
    platform::Label Label3{*this, "Label3"};
    platform::Image Shape4{*this, "Shape4"};
    platform::SpeedButton SpeedButton1{*this, "SpeedButton1"};
    platform::SpeedButton SpeedButton3{*this, "SpeedButton3"};
    platform::Image Shape3{*this, "Shape3"};
    platform::Label RecordLabel{*this, "RecordLabel"};
    platform::Label PauseLabel{*this, "PauseLabel"};
    platform::Timer Timer1{*this, "Timer1"};
    platform::MediaPlayer MediaPlayer1{*this, "MediaPlayer1"};
    platform::MediaPlayer Mediaplayer2{*this, "Mediaplayer2"};
    game::BestScore record;

    void FormCreate();
    void FormKeyDown(int key);
    void SpeedButton2Click();
    void SpeedButton1Click();
    void SpeedButton3Click();
    void Timer1Timer();
    // Shows the best score as it stands, another copy's included.
    void FormShow();
    // P or Pause: holds a game still, or lets it go on.
    void PauseKeyDown();

private:
    // The crash sound over the music's end, before any crash is shown.
    void crashSound();
    // A game is over, or cut short: its score may be the best.
    void gameOver();
    void showRecord();

    game::Road road{*this, Shape1, Shape2, Shape3, Shape4, Shape5, Label3, Timer1};
    game::Pause pause{PauseLabel, {&Timer1}, {&MediaPlayer1, &Mediaplayer2}};
};

extern TForm3* Form3;

// Arcade counters, as the arcade's own unit keeps them.
namespace Unit3 {
extern int Score;
extern int PassCount;
} // namespace Unit3
