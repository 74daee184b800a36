#pragma once

#include "platform/Form.h"
#include "platform/MediaPlayer.h"

// About the makers.
class TForm8 : public platform::TForm {
public:
    explicit TForm8(platform::Application& app);
};

extern TForm8* Form8;
