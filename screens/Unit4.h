#pragma once

#include "platform/Form.h"
#include "platform/MediaPlayer.h"

// The intro: the program's main screen; closing it ends the program.
class TForm4 : public platform::TForm {
public:
    explicit TForm4(platform::Application& app);

    platform::MediaPlayer MediaPlayer1{*this, "MediaPlayer1"};
    platform::MediaPlayer MediaPlayer2{*this, "MediaPlayer2"};
    platform::MediaPlayer MediaPlayer3{*this, "MediaPlayer3"};
};

extern TForm4* Form4;
