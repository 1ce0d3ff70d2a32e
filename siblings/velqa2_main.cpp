// velqa2.com: the New Zealand FAQ, part 2.
#include "siblings/companion.h"
#include "siblings/embedded.h"
#include "siblings/pager.h"

namespace {

// Called by runCompanion once the terminal is open; returning from the pager means exit status 0.
void show(veltrane::Console& console) {
  veltrane::runPager(console, "Veltrane - New Zealand FAQ part 2",
                     veltrane::embedded::faqPart2Text());
}

}  // namespace

// The status passes through unchanged: 0 after a normal return, 1 on a failure.
int main() { return veltrane::runCompanion("velqa2.com", show); }
