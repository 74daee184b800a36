#pragma once

#include "platform/Form.h"
#include "platform/MediaPlayer.h"

// The arcade's vehicle chooser.
class TForm6 : public platform::TForm {
public:
    explicit TForm6(platform::Application& app);
};

extern TForm6* Form6;
