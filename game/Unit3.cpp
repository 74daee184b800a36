#include "game/Unit3.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(platform::Application& app) : TForm(app, "game/Unit3.json") {}
