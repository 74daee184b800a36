#include "game/Vehicle.h"

#include "game/Road.h"

namespace game {

namespace {

// Outer height minus this is the road's last row plus one, in client pixels.
constexpr int kBelowRoad = 30;

} // namespace

void takeVehicle(const platform::TForm& mode, platform::Image& player, const char* file) {
    player.Picture.LoadFromFile(file);
    player.Left = kPlayerStartLeft;
    player.Top = mode.Height - player.Height - kBelowRoad;
}

} // namespace game
