// velinf.com: the immigration information.
#include "siblings/companion.h"
#include "siblings/embedded.h"
#include "siblings/pager.h"

namespace {

// runCompanion takes a plain function pointer with only a Console, so the title and text are fixed
// here.
void show(veltrane::Console& console) {
  veltrane::runPager(console, "Veltrane - Immigration Information",
                     veltrane::embedded::informationText());
}

}  // namespace

// The name starts the lines that runCompanion prints on a failure; companion_test looks for
// "velinf.com: end of input".
int main() { return veltrane::runCompanion("velinf.com", show); }
