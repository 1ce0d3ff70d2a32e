// The native host: the real terminal, the printer that VELTRANE_PRINTER names, and the
// companion programs started as processes.
#pragma once

#include <memory>
#include <string>

#include "console/host.h"
#include "host/children/child_launcher.h"
#include "host/printing/page_delivery.h"
#include "host/terminal/native_terminal.h"
#include "host/terminal/open_terminal.h"
#include "host/terminal/tty_terminal.h"

namespace veltrane {

class NativeHost final : public Host {
 public:
  // drawOn, when given, is the terminal the console draws on and the program leaves by in place
  // of the real one: a wrapper around it that records or plants something (the benchmarks, a
  // crash test).
  NativeHost(NativeTerminal& terminal, PrinterDestination printer, launch::ChildLauncher& launcher,
             Terminal* drawOn = nullptr);
  NativeHost(const NativeHost&) = delete;
  NativeHost& operator=(const NativeHost&) = delete;

  Terminal& terminal() override { return drawOn_ != nullptr ? *drawOn_ : terminal_; }
  PrintOutcome printPage(const PrintedPage& page) override { return printer_.print(page); }
  ChildOutcome runChildProgram(Console& console, const char* path, const char* tail) override {
    return launcher_.run(console, path, tail, &terminal_);
  }

 private:
  NativeTerminal& terminal_;
  Terminal* drawOn_;
  SystemPrinter printer_;
  launch::ChildLauncher& launcher_;
};

// The program on the real terminal, from the storage check to every way out: the exit status
// of shell/entry.h's runProgram, 1 when there is no usable terminal, 2 when memory runs short
// before the terminal is taken. argv0 is the program's argv[0], for finding the companions
// where the system cannot tell where the program is.
int runNativeProgram(const char* argv0);

}  // namespace veltrane
