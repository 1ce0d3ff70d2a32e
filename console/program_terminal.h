// The terminal a program runs on: the full screen where it can be drawn, else line mode.
#pragma once

#include <memory>
#include <string>

#include "console/curses_terminal.h"
#include "console/line_terminal.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace veltrane {

// Set to 1, line mode: --lines sets it, and a program in line mode sets it for the programs it
// starts, so that a companion reads and writes lines as the menu did.
inline constexpr const char* kLineModeVariable = "VELTRANE_LINES";

// Whether the program runs in line mode: VELTRANE_LINES is 1, standard output is not a
// terminal, or TERM is dumb or names a terminal that terminfo knows but that cannot move the
// cursor. Sets VELTRANE_LINES to 1 when so; call it before the environment is copied for a
// child. Writes nothing.
bool chooseLineMode();

class ProgramTerminal {
 public:
  // Opens line mode, or the full screen; false with one line for the user in error when it
  // cannot (the full screen's refusals: TERM unset or unknown).
  bool open(bool lineMode, std::string& error);

  Terminal& get() { return lines_ ? static_cast<Terminal&>(*lines_) : *screen_; }
  // The full screen leaves the rows of the screen on the normal screen; line mode says the
  // screen's last words.
  void closeLeaving(const Screen& screen);
  // Gives the terminal back as it was; keys typed ahead stay or go as the full screen says.
  void restore(CursesTerminal::TypedAhead typedAhead = CursesTerminal::TypedAhead::kDrop);
  // Gives the terminal back and lets it go.
  void reset();

 private:
  std::unique_ptr<CursesTerminal> screen_;
  std::unique_ptr<LineTerminal> lines_;
};

}  // namespace veltrane
