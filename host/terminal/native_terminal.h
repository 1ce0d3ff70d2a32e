// What the native host needs of the terminal it runs on, beyond the console's Terminal: the
// ways to give it back. The full screen (TtyTerminal) and line mode (LineTerminal) are the two.
#pragma once

#include "console/screen.h"
#include "console/terminal.h"

namespace veltrane {

class NativeTerminal : public Terminal {
 public:
  // Gives the terminal back and leaves the screen's last words there: the farewell.
  virtual void closeLeaving(const Screen& screen) = 0;
  // What becomes of the keys typed but not read when the terminal is restored: dropped at the
  // end of the program, before the shell reads the terminal; left where a companion program
  // ends, for the program that started it and takes the terminal back.
  enum class TypedAhead { kDrop, kLeave };
  // Gives the terminal back as it was, and the signal handlers. Safe to call more than once;
  // the destructor calls it.
  virtual void restore(TypedAhead typedAhead = TypedAhead::kDrop) = 0;
};

}  // namespace veltrane
