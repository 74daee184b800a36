// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/elements/Controls.h"
#include "platform/elements/Form.h"

// Help: how to play.
class TForm9 : public platform::TForm {
public:
    explicit TForm9(platform::Services& services);

    platform::Memo Memo1{*this, "Memo1"};
    platform::Button Button1{*this, "Button1"};

    void Button1Click();
};

// Null until set elsewhere; the menu's Button4Click shows the form through it, so it must be set
// first.
extern TForm9* Form9;
