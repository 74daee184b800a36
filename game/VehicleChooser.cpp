#include "game/VehicleChooser.h"

#include "game/Road.h"

#include <utility>

namespace game {

namespace {

constexpr const char* kCarFile = "graphics/car1a.bmp";
constexpr const char* kMotorcycleFile = "graphics/car3a.bmp";
constexpr const char* kMonsterTruckFile = "graphics/car5a.bmp";
// Outer height minus this is the road's last row plus one, in client pixels.
constexpr int kBelowRoad = 30;

} // namespace

VehicleChooser::VehicleChooser(platform::Application& app, std::string layout,
                               const platform::TForm& mode, platform::Image& player)
    : TForm(app, std::move(layout)), mode_(mode), player_(player) {
    bind<VehicleChooser>({
        {"Image1Click", &VehicleChooser::Image1Click},
        {"Shap2Click", &VehicleChooser::Shap2Click},
        {"Image2Click", &VehicleChooser::Image2Click},
    });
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
    player_.Top = mode_.Height - player_.Height - kBelowRoad;
}

} // namespace game
