#include "screens/Unit4.h"

TForm4* Form4 = nullptr;

TForm4::TForm4(platform::Application& app) : TForm(app, "screens/Unit4.json") {}
