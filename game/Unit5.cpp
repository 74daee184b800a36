#include "game/Unit5.h"

#include "game/Unit2.h"
#include "game/Vehicle.h"

TForm5* Form5 = nullptr;

TForm5::TForm5(platform::Application& app) : TForm(app, "game/Unit5.json") {
    bind<TForm5>({
        {"Image1Click", &TForm5::Image1Click},
        {"Shap2Click", &TForm5::Shap2Click},
        {"Image2Click", &TForm5::Image2Click},
    });
}

void TForm5::Image1Click() {
    game::takeVehicle(*Form2, Form2->Shape3, game::kCarFile);
    Hide();
}

void TForm5::Shap2Click() {
    game::takeVehicle(*Form2, Form2->Shape3, game::kMotorcycleFile);
    Hide();
}

void TForm5::Image2Click() {
    game::takeVehicle(*Form2, Form2->Shape3, game::kMonsterTruckFile);
    Hide();
}
