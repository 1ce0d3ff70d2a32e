// velqa3.com: the New Zealand FAQ as posted to the Internet FAQ archive.
#include "siblings/companion.h"
#include "siblings/embedded.h"
#include "siblings/pager.h"

namespace {

void show(veltrane::Console& console) {
  veltrane::runPager(console, "Veltrane - New Zealand FAQ from the Internet FAQ archive",
                     veltrane::embedded::faqArchiveText());
}

}  // namespace

int main() { return veltrane::runCompanion("velqa3.com", show); }
