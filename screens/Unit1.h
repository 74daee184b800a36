#pragma once

#include "platform/Form.h"
#include "platform/MediaPlayer.h"

// The main menu.
class TFmain : public platform::TForm {
public:
    explicit TFmain(platform::Application& app);
};

extern TFmain* Fmain;
