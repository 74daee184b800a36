#pragma once

#include "platform/Controls.h"
#include "platform/Form.h"

namespace game {

constexpr const char* kCarFile = "graphics/car1a.bmp";
constexpr const char* kMotorcycleFile = "graphics/car3a.bmp";
constexpr const char* kMonsterTruckFile = "graphics/car5a.bmp";

// Loads a vehicle into a mode screen's player sprite and stands it at the
// start, its bottom edge level with the ends of the road lines. Throws, with
// the sprite untouched, when the file can't be read.
void takeVehicle(const platform::TForm& mode, platform::Image& player, const char* file);

} // namespace game
