// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/elements/Controls.h"
#include "platform/elements/Form.h"

// The main menu: the hub every other screen returns to.
class TFmain : public platform::TForm {
public:
    explicit TFmain(platform::Services& services);

    platform::Image Image1{*this, "Image1"};
    platform::Button Button1{*this, "Button1"};
    platform::Button Button2{*this, "Button2"};
    platform::Button Button3{*this, "Button3"};
    platform::Button Button4{*this, "Button4"};
    platform::Button Button5{*this, "Button5"};

    // The constructor binds this under its own name; it shows Form3 first and Form6 last, so the
    // chooser ends up on top.
    void Button1Click();
    void Button2Click();
    // Closes Form4, the program's main screen, not this form.
    void Button3Click();
    void Button4Click();
    void Button5Click();
};

extern TFmain* Fmain;
