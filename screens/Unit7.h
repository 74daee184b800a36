// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/elements/Controls.h"
#include "platform/elements/Form.h"
#include "platform/elements/MediaPlayer.h"
#include "platform/elements/Timer.h"

// The victory screen: its tune and a banner scrolling right to left for ever.
class TForm7 : public platform::TForm {
public:
    explicit TForm7(platform::Services& services);

    platform::Label Label1{*this, "Label1"};
    platform::Label Label2{*this, "Label2"};
    platform::Button Button1{*this, "Button1"};
    platform::Timer Timer1{*this, "Timer1"};
    platform::MediaPlayer MediaPlayer1{*this, "MediaPlayer1"};

    void FormShow();
    void Timer1Timer();
    void Button1Click();
};

extern TForm7* Form7;
