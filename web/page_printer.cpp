// The printer of the browser edition: every report goes to the page, which offers it at once
// as a download and as a sheet to print. It stands in for assessment/printer.cpp, which sends
// the page to files, devices and commands that a browser does not have.
#include <emscripten.h>

#include "assessment/printer.h"

namespace veltrane {

namespace {

// Waits until the page has taken the page.
EM_ASYNC_JS(void, pageOfferReport, (const char* bytes, int length),
            { await Module.page.offerReport(HEAPU8.slice(bytes, bytes + length)); });

}  // namespace

Delivery deliverPage(const PrinterDestination&, std::string_view page, const PrinterWait&) {
  pageOfferReport(page.data(), static_cast<int>(page.size()));
  return {};
}

}  // namespace veltrane
