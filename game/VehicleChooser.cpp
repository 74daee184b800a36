// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/VehicleChooser.h"

#include "game/Road.h"

#include <algorithm>
#include <utility>

namespace game {

namespace {

constexpr const char* kCarFile = "graphics/car1a.bmp";
constexpr const char* kMotorcycleFile = "graphics/car3a.bmp";
constexpr const char* kMonsterTruckFile = "graphics/car5a.bmp";
// Outer height minus this is the road's last row plus one, in client pixels.
constexpr int kBelowRoad = 30;
// White around the chosen vehicle, in pixels.
constexpr int kSelectionMargin = 5;
// The highest value selected_ may take. Both select and SelectionPick treat whatever is neither 0
// nor kCar as the monster truck.
constexpr int kLastPicture = 2;

} // namespace

// The mode screen and its sprite are kept as references, so both must exist first and outlive
// their use here.
VehicleChooser::VehicleChooser(platform::Services& services, std::string layout,
                               const platform::TForm& mode, platform::Image& player)
    : TForm(services, std::move(layout)), mode_(mode), player_(player) {
    bind<VehicleChooser>({
        {"Image1Click", &VehicleChooser::Image1Click},
        {"Shap2Click", &VehicleChooser::Shap2Click},
        {"Image2Click", &VehicleChooser::Image2Click},
        {"FormShow", &VehicleChooser::FormShow},
        {"SelectionLeft", &VehicleChooser::SelectionLeft},
        {"SelectionRight", &VehicleChooser::SelectionRight},
        {"SelectionPick", &VehicleChooser::SelectionPick},
    });
}

// Each time the chooser comes up it looks as it always did.
void VehicleChooser::FormShow() {
    // The car counts as selected even while the card is hidden, so the first Left goes to the
    // motorcycle, the first Right to the truck, and a pick without either takes the car.
    selected_ = kCar;
    Selection.Visible = false;
}

void VehicleChooser::SelectionLeft() {
    // The ends hold instead of wrapping: at 0, max(0, -1) stays 0.
    select(std::max(0, selected_ - 1));
}

void VehicleChooser::SelectionRight() {
    select(std::min(kLastPicture, selected_ + 1));
}

void VehicleChooser::select(int index) {
    selected_ = index;
    const platform::Image& picture = selected_ == 0 ? Shap2 : selected_ == kCar ? Image1 : Image2;
    Selection.Left = picture.Left - kSelectionMargin;
    Selection.Top = picture.Top - kSelectionMargin;
    // Size comes after position, because an auto-sized Image falls back to its picture's size when
    // Left or Top is assigned. A picture 40 wide at Left 100 gets a card 50 wide at 95.
    Selection.Width = picture.Width + 2 * kSelectionMargin;
    Selection.Height = picture.Height + 2 * kSelectionMargin;
    Selection.Visible = true;
}

void VehicleChooser::SelectionPick() {
    if (selected_ == 0) {
        Shap2Click();
    } else if (selected_ == kCar) {
        Image1Click();
    } else {
        Image2Click();
    }
}

void VehicleChooser::Image1Click() {
    take(kCarFile);
    Hide();
}

void VehicleChooser::Shap2Click() {
    take(kMotorcycleFile);
    Hide();
}

void VehicleChooser::Image2Click() {
    take(kMonsterTruckFile);
    Hide();
}

void VehicleChooser::take(const char* file) {
    player_.Picture.LoadFromFile(file);
    player_.Left = kPlayerStartLeft;
    // An auto-sized sprite has its new height only once the picture is loaded. With a mode Height
    // of 600 and a sprite 80 high, Top is 490 and the bottom edge 570.
    player_.Top = mode_.Height - player_.Height - kBelowRoad;
}

} // namespace game
