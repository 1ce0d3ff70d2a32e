/*
 * Opens the full screen or line mode and, on failure, prints the error text that open filled in to
 * standard error and passes the null on.
 */
#include "host/terminal/open_terminal.h"

#include <cstdio>
#include <string>

#include "host/terminal/line_terminal.h"

namespace veltrane {

std::unique_ptr<TtyTerminal> openTerminalOrSay(std::optional<TerminalDescription> described) {
  std::string error;
  std::unique_ptr<TtyTerminal> terminal = TtyTerminal::open(error, std::move(described));
  if (!terminal) std::fprintf(stderr, "%s\n", error.c_str());
  return terminal;
}

std::unique_ptr<NativeTerminal> openChosenTerminalOrSay(
    bool lineMode, std::optional<TerminalDescription> described) {
  // The full screen call prints its own error, so its result is handed on as it is and nothing is
  // said twice.
  if (!lineMode) return openTerminalOrSay(std::move(described));
  std::string error;
  std::unique_ptr<LineTerminal> terminal = LineTerminal::open(error);
  if (!terminal) std::fprintf(stderr, "%s\n", error.c_str());
  return terminal;
}

}  // namespace veltrane
