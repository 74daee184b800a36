#include "game/Unit5.h"

TForm5* Form5 = nullptr;

TForm5::TForm5(platform::Application& app) : TForm(app, "game/Unit5.json") {}
