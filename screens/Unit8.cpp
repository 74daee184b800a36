#include "screens/Unit8.h"

TForm8* Form8 = nullptr;

TForm8::TForm8(platform::Application& app) : TForm(app, "screens/Unit8.json") {}
