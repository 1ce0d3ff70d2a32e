/*
 * Passes the program's reports and progress to the page and runs companions in the same process,
 * turning an interrupt exception into a child's result.
 */
#include "web/browser_host.h"

#include <signal.h>

#include <string>

#include "web/in_process.h"
#include "web/page_calls.h"

namespace veltrane {

namespace {

// How a child ended by Ctrl-C comes back, as the launcher tells it.
constexpr std::int16_t kEndedByInterrupt = 1 << 8 | SIGINT;

}  // namespace

PrintOutcome BrowserHost::printPage(const PrintedPage& printed) {
  const std::string text(printed.text);
  // The bytes go with their length, while the text needs the ending zero that c_str() supplies.
  page::offerReport(printed.bytes.data(), static_cast<int>(printed.bytes.size()), text.c_str());
  return {};
}

void BrowserHost::stageReached(ProgramStage stage) {
  switch (stage) {
    case ProgramStage::kMenu:
      page::stage("menu");
      break;
    case ProgramStage::kPointsTest:
      page::stage("points test");
      break;
    case ProgramStage::kResults:
      page::stage("results");
      break;
  }
}

ChildOutcome BrowserHost::runChildProgram(Console&, const char* path, const char* tail) {
  try {
    return {runCompanionInProcess(terminal_, path, tail)};
  } catch (const Interrupted&) {
    // Caught here, the interrupt does not unwind the calling program; the result is 1 << 8 | 2 =
    // 258.
    return {kEndedByInterrupt};
  }
}

}  // namespace veltrane
