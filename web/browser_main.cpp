// The browser edition: the program on the page's terminal, the companions in-process and the
// printed report handed to the page (page_printer.cpp).
#include "assessment/points_assessment.h"
#include "assessment/printer.h"
#include "assessment/scores.h"
#include "console/console.h"
#include "furniture/sparkle.h"
#include "shell/menu.h"
#include "web/in_process.h"
#include "web/web_terminal.h"

int main() {
  using namespace veltrane;
  WebTerminal terminal;
  Console console(terminal);
  AssessmentScores scores;
  const MenuActions actions{
      [](Console& console, AssessmentScores& scores) {
        runPointsTest(console, scores, PrinterDestination{});
      },
      [&terminal](Console&, const char* path, const char* tail) {
        const WebTerminal::CompanionRun run(terminal);
        return runCompanionInProcess(terminal, path, tail);
      },
  };
  openingSparkle(console);
  const int status = runMainMenu(console, scores, actions);
  terminal.end(console.screen(), status);
}
