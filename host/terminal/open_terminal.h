// Opening the terminal a native program runs on, or saying why it cannot be had: the program
// and its companions open it the same way.
#pragma once

#include <memory>

#include "host/terminal/native_terminal.h"
#include "host/terminal/tty_terminal.h"

namespace veltrane {

// Takes the terminal on standard output, or says why not on standard error ("veltrane: standard
// output is not a terminal") and returns null.
std::unique_ptr<TtyTerminal> openTerminalOrSay();
// Line mode when chooseLineMode (host/terminal/line_terminal.h) says so, else the full screen as
// openTerminalOrSay takes it; null, said, when neither can be had.
std::unique_ptr<NativeTerminal> openChosenTerminalOrSay(bool lineMode);

}  // namespace veltrane
