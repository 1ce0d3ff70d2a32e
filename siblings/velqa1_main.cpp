// velqa1.com: the New Zealand FAQ, part 1.
#include "siblings/companion.h"
#include "siblings/embedded.h"
#include "siblings/pager.h"

namespace {

// Binds this part's title and text, since runCompanion passes nothing but the Console.
void show(veltrane::Console& console) {
  veltrane::runPager(console, "Veltrane - New Zealand FAQ part 1",
                     veltrane::embedded::faqPart1Text());
}

}  // namespace

// The name is used only to start the error lines, such as "velqa1.com: end of input".
int main() { return veltrane::runCompanion("velqa1.com", show); }
