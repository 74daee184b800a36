#pragma once

#include "platform/Form.h"
#include "platform/MediaPlayer.h"

// Help.
class TForm9 : public platform::TForm {
public:
    explicit TForm9(platform::Application& app);
};

extern TForm9* Form9;
