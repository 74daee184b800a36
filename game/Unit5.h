#pragma once

#include "platform/Form.h"
#include "platform/MediaPlayer.h"

// The race's vehicle chooser.
class TForm5 : public platform::TForm {
public:
    explicit TForm5(platform::Application& app);
};

extern TForm5* Form5;
