// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/elements/Controls.h"
#include "platform/elements/Form.h"

// About the makers.
class TForm8 : public platform::TForm {
public:
    explicit TForm8(platform::Services& services);

    platform::Memo Memo1{*this, "Memo1"};
    platform::Button Button1{*this, "Button1"};

    void Button1Click();
};

// Null until set elsewhere; the menu's Button5Click shows the form through it, so it must be set
// first.
extern TForm8* Form8;
