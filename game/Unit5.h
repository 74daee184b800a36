#pragma once

#include "platform/Controls.h"
#include "platform/Form.h"

// The race's vehicle chooser: a click on a picture puts that vehicle on
// the race screen's road.
class TForm5 : public platform::TForm {
public:
    explicit TForm5(platform::Application& app);

    platform::Image Image1{*this, "Image1"};
    platform::Image Shap2{*this, "Shap2"};
    platform::Image Image2{*this, "Image2"};

    void Image1Click();
    void Shap2Click();
    void Image2Click();
};

extern TForm5* Form5;
