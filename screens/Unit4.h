// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/elements/Controls.h"
#include "platform/elements/Form.h"
#include "platform/elements/MediaPlayer.h"
#include "platform/elements/Timer.h"

// The intro: the program's main screen; closing it ends the program. The
// maker's name, "PRESENTS", then the title flies in piece by piece.
class TForm4 : public platform::TForm {
public:
    explicit TForm4(platform::Services& services);

    platform::Label Label1{*this, "Label1"};
    platform::Label Label2{*this, "Label2"};
    platform::Label Label3{*this, "Label3"};
    platform::Label Label4{*this, "Label4"};
    platform::Label Label5{*this, "Label5"};
    platform::Label Label6{*this, "Label6"};
    platform::Timer Timer1{*this, "Timer1"};
    platform::Timer Timer2{*this, "Timer2"};
    platform::Timer Timer3{*this, "Timer3"};
    platform::MediaPlayer MediaPlayer1{*this, "MediaPlayer1"};
    platform::MediaPlayer MediaPlayer2{*this, "MediaPlayer2"};
    platform::MediaPlayer MediaPlayer3{*this, "MediaPlayer3"};

    void FormShow();
    void FormClick();
    void Label3Click();
    void Label4Click();
    void Label5Click();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();

private:
    void toMainMenu();
};

extern TForm4* Form4;
