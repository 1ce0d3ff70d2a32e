// The host of the browser edition: the page's terminal, the page as the printer (it offers the
// report as a sheet to print and as downloads), and the companions run in-process, since a
// page can start no process. Built with emscripten only.
#pragma once

#include "console/host.h"
#include "web/web_terminal.h"

namespace veltrane {

class BrowserHost final : public Host {
 public:
  Terminal& terminal() override { return terminal_; }
  // Waits until the page has taken the report; the page never fails to.
  PrintOutcome printPage(const PrintedPage& page) override;
  // Runs the companion that the line names on a console of its own. Ctrl-C ends only the
  // companion, as it would end only a child program in a terminal.
  ChildOutcome runChildProgram(Console& console, const char* path, const char* tail) override;
  // Tells the page, which warns before a tab with a points test under way is closed.
  void stageReached(ProgramStage stage) override;

 private:
  WebTerminal terminal_;
};

}  // namespace veltrane
