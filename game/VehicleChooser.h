// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/elements/Controls.h"
#include "platform/elements/Form.h"

#include <string>

namespace game {

// What both vehicle choosers are: three pictures, each putting its vehicle
// on the road of the mode screen the chooser serves, then hiding the chooser.
class VehicleChooser : public platform::TForm {
public:
    // A card behind the vehicle the keyboard has chosen; hidden until a
    // key is used on this chooser, so a mouse player never sees it.
    platform::Image Selection{*this, "Selection"};
    platform::Image Image1{*this, "Image1"};
    platform::Image Shap2{*this, "Shap2"};
    platform::Image Image2{*this, "Image2"};

    void Image1Click();
    void Shap2Click();
    void Image2Click();
    void FormShow();
    // Left and Right move the card between the pictures as they stand,
    // Enter and Space pick its vehicle as a click on it would.
    void SelectionLeft();
    void SelectionRight();
    void SelectionPick();

protected:
    // `player` is the mode screen's player sprite.
    VehicleChooser(platform::Services& services, std::string layout, const platform::TForm& mode,
                   platform::Image& player);

private:
    // Loads the vehicle and stands it at the start, its bottom edge level
    // with the ends of the road lines. A file that can't be read throws
    // before anything moves, so the chooser stays open.
    void take(const char* file);
    void select(int index);

    // Left to right as the pictures stand: motorcycle, car, monster truck.
    static constexpr int kCar = 1;
    int selected_ = kCar;

    const platform::TForm& mode_;
    platform::Image& player_;
};

} // namespace game
