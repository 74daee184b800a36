#include "game/Unit6.h"

#include "game/Unit3.h"
#include "game/Vehicle.h"

TForm6* Form6 = nullptr;

TForm6::TForm6(platform::Application& app) : TForm(app, "game/Unit6.json") {
    bind<TForm6>({
        {"Image1Click", &TForm6::Image1Click},
        {"Shap2Click", &TForm6::Shap2Click},
        {"Image2Click", &TForm6::Image2Click},
    });
}

void TForm6::Image1Click() {
    game::takeVehicle(*Form3, Form3->Shape3, game::kCarFile);
    Hide();
}

void TForm6::Shap2Click() {
    game::takeVehicle(*Form3, Form3->Shape3, game::kMotorcycleFile);
    Hide();
}

void TForm6::Image2Click() {
    game::takeVehicle(*Form3, Form3->Shape3, game::kMonsterTruckFile);
    Hide();
}
