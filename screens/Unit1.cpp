#include "screens/Unit1.h"

TFmain* Fmain = nullptr;

TFmain::TFmain(platform::Application& app) : TForm(app, "screens/Unit1.json") {}
