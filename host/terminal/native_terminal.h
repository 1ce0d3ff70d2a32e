// What the native host needs of the terminal it runs on, beyond the console's Terminal: a wait
// for another descriptor that a signal to end still breaks, and the restore behind every way
// out. The full screen (TtyTerminal) and line mode (LineTerminal) are the two.
#pragma once

#include <functional>

#include "console/screen.h"
#include "console/terminal.h"
#include "host/terminal/terminal_signals.h"

namespace veltrane {

class NativeTerminal : public Terminal {
 public:
  // Returns once fd is ready for the poll events (POLLOUT: it can take bytes without blocking;
  // POLLIN: there is something to read), or timeoutMs has passed (-1: no limit), or sooner (the
  // caller looks and tries again). A signal that asks the program to end throws Interrupted
  // meanwhile, at once, as in a key read.
  virtual void waitReady(int fd, short events, int timeoutMs) = 0;
  // As waitReady, while the program waits for something other than a key (a page being
  // printed): the keys typed meanwhile were meant for no screen and are dropped. False when one
  // of them was Escape, which asks to stop waiting.
  virtual bool waitReadyDroppingKeys(int fd, short events, int timeoutMs) {
    waitReady(fd, events, timeoutMs);
    return true;
  }
  // Drops the keys typed but not read yet: the screen they were typed at is gone (a panel that
  // follows a wait has not been drawn yet). A stream of keys that a script wrote is kept.
  virtual void dropTypedKeys() {}
  // Runs the step once the first picture is out, where the terminal shows pictures (at once
  // elsewhere): for what the program needs later, and not to show it.
  virtual void afterFirstPicture(std::function<void()> step) { step(); }

  // What becomes of the keys typed but not read when the terminal is restored: dropped at the
  // end of the program, before the shell reads the terminal; left where a companion program
  // ends, for the program that started it and takes the terminal back.
  enum class TypedAhead { kDrop, kLeave };
  // Gives the terminal back as it was, and the signal handlers. Safe to call more than once;
  // the destructor calls it.
  virtual void restore(TypedAhead typedAhead = TypedAhead::kDrop) = 0;

  void giveBack() final { restore(); }
  [[noreturn]] void endBySignal(int signal) final {
    restore();
    TerminalSignals::endBySignal(signal);
  }
};

}  // namespace veltrane
