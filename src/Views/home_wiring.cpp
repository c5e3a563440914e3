#include "Views/home_wiring.h"

#include "Utils/custom_app_bar.h"
#include "Views/home_slots.h"

namespace home_wiring {

void install() {
    home_slots::appBarFactory() = [](QWidget *parent, double) -> QWidget * { return new CustomAppBar(parent); };
}

} // namespace home_wiring
