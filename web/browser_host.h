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
  PrintOutcome printPage(std::string_view page) override;
  // Runs the companion that the line names on a console of its own. Ctrl-C ends only the
  // companion, as it would end only a child program in a terminal.
  ChildOutcome runChildProgram(Console& console, const char* path, const char* tail) override;
  void leave(const Screen& screen) override { terminal_.end(screen, 0); }
  void giveBackTerminal() override {}
  [[noreturn]] void endBySignal(int signal) override;

 private:
  WebTerminal terminal_;
};

}  // namespace veltrane
