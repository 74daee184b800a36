#include "game/Unit6.h"

TForm6* Form6 = nullptr;

TForm6::TForm6(platform::Application& app) : TForm(app, "game/Unit6.json") {}
