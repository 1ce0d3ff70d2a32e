// velgeo.exe: the map of New Zealand.
#include "siblings/companion.h"
#include "siblings/embedded.h"
#include "siblings/map.h"

namespace {

void show(veltrane::Console& console) {
  veltrane::showMap(console, veltrane::embedded::outlineData(), veltrane::embedded::citiesData());
}

}  // namespace

int main() { return veltrane::runCompanion("velgeo.exe", show); }
