#include "web/browser_host.h"

#include <emscripten.h>
#include <signal.h>

#include "web/in_process.h"

namespace veltrane {

namespace {

// Waits until the page has taken the page.
EM_ASYNC_JS(void, pageOfferReport, (const char* bytes, int length),
            { await Module.page.offerReport(HEAPU8.slice(bytes, bytes + length)); });

// How a child ended by Ctrl-C comes back, as the launcher tells it.
constexpr std::int16_t kEndedByInterrupt = 1 << 8 | SIGINT;

}  // namespace

PrintOutcome BrowserHost::printPage(std::string_view page) {
  pageOfferReport(page.data(), static_cast<int>(page.size()));
  return {};
}

ChildOutcome BrowserHost::runChildProgram(Console&, const char* path, const char* tail) {
  try {
    return {runCompanionInProcess(terminal_, path, tail)};
  } catch (const Interrupted&) {
    return {kEndedByInterrupt};
  }
}

void BrowserHost::endBySignal(int signal) { terminal_.endWithStatus(128 + signal); }

}  // namespace veltrane
