#pragma once

#include "platform/Form.h"
#include "platform/MediaPlayer.h"

// The arcade: endless play until the first crash.
class TForm3 : public platform::TForm {
public:
    explicit TForm3(platform::Application& app);

    platform::MediaPlayer MediaPlayer1{*this, "MediaPlayer1"};
    platform::MediaPlayer Mediaplayer2{*this, "Mediaplayer2"};
};

extern TForm3* Form3;
