#include "screens/Unit9.h"

TForm9* Form9 = nullptr;

TForm9::TForm9(platform::Application& app) : TForm(app, "screens/Unit9.json") {}
