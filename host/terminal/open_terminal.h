// Opening the terminal a native program runs on, or saying why it cannot be had: the program
// and its companions open it the same way.
#pragma once

#include <memory>
#include <optional>

#include "host/terminal/native_terminal.h"
#include "host/terminal/tty_terminal.h"

namespace veltrane {

// Takes the terminal on standard output, or says why not on standard error ("veltrane: standard
// output is not a terminal") and returns null.
// With a description, it is not read again.
std::unique_ptr<TtyTerminal> openTerminalOrSay(std::optional<TerminalDescription> described = {});
// Line mode when chooseLineMode (host/terminal/line_terminal.h) says so, else the full screen as
// openTerminalOrSay takes it, with the description chooseLineMode read; null, said, when neither
// can be had.
std::unique_ptr<NativeTerminal> openChosenTerminalOrSay(
    bool lineMode, std::optional<TerminalDescription> described = {});

}  // namespace veltrane
