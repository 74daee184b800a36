// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/Pause.h"
#include "game/Road.h"
#include "platform/elements/Controls.h"
#include "platform/elements/Form.h"
#include "platform/elements/MediaPlayer.h"
#include "platform/elements/Timer.h"

// The race: let 50 oncoming cars pass before the clock runs out.
class TForm2 : public platform::TForm {
public:
    // Zeroes the counters in namespace Unit2, which are globals: a second screen would reset the
    // first one's race.
    explicit TForm2(platform::Services& services);

    platform::Line Shape1{*this, "Shape1"};
    platform::Line Shape2{*this, "Shape2"};
    platform::SpeedButton SpeedButton2{*this, "SpeedButton2"};
    platform::Label Label2{*this, "Label2"};
    platform::Label Label3{*this, "Label3"};
    platform::Image Shape4{*this, "Shape4"};
    platform::Label Label5{*this, "Label5"};
    platform::Label Label4{*this, "Label4"};
    platform::Label Label6{*this, "Label6"};
    platform::Label Label8{*this, "Label8"};
    platform::SpeedButton SpeedButton1{*this, "SpeedButton1"};
    platform::SpeedButton SpeedButton3{*this, "SpeedButton3"};
    platform::Image Shape3{*this, "Shape3"};
    platform::Image Shape5{*this, "Shape5"};
    platform::Label PauseLabel{*this, "PauseLabel"};
    platform::Timer Timer1{*this, "Timer1"};
    // The race clock: each tick takes one from TimeLeft until the label shows 0, then the time-up
    // branch runs.
    platform::Timer Timer3{*this, "Timer3"};
    // The wait between a crash and the respawn; its handler switches it off again, so it fires
    // once per crash.
    platform::Timer Timer2{*this, "Timer2"};
    platform::MediaPlayer MediaPlayer1{*this, "MediaPlayer1"};
    platform::MediaPlayer MediaPlayer2{*this, "MediaPlayer2"};

    void FormCreate();
    void FormKeyDown(int key);
    void SpeedButton2Click();
    void SpeedButton1Click();
    void SpeedButton3Click();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    // P or Pause: holds a race still, or lets it go on.
    void PauseKeyDown();

private:
    // Filled by position in the order of Road's members, so two swapped images would still
    // compile. `road` and `pause` stay below the elements, which are thus built before them and
    // destroyed after.
    game::Road road{*this, Shape1, Shape2, Shape3, Shape4, Shape5, Label3, Timer1};
    game::Pause pause{PauseLabel, {&Timer1, &Timer2, &Timer3}, {&MediaPlayer1, &MediaPlayer2}};
};

extern TForm2* Form2;

// Race counters, as the race's own unit keeps them.
namespace Unit2 {
// Runs from 50 down; the race is won when it falls below 1.
extern int DistanceLeft;
// Added to the base fall of 2 pixels per tick: one press of Up makes it 4. A respawn sets it back
// to 0.
extern int SpeedBonus;
extern int TimeLeft;
} // namespace Unit2
