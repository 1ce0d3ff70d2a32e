/*
 * Runs one companion's screen on a curses terminal and turns its return, the end of input, a
 * signal or an exception into the way the process ends. Once the terminal is open, these paths
 * restore it before they print or raise anything, so that messages land on the normal screen.
 */
#include "siblings/companion.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "console/console.h"
#include "console/curses_terminal.h"

namespace veltrane {

int runCompanion(const char* name, void (*screen)(Console&)) {
  std::setlocale(LC_ALL, "");
  std::string error;
  const auto terminal = CursesTerminal::open(error);
  if (!terminal) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  Console console(*terminal);
  try {
    screen(console);
  } catch (const EndOfInput&) {
    terminal->restore();
    std::fprintf(stderr, "%s: end of input\n", name);
    return 1;
  } catch (const Interrupted& interrupted) {
    terminal->restore();
    // The default action has to be in place before the raise, so that the process really dies by
    // the signal and its parent sees that in the wait status. The return below counts only if the
    // raise does not end the process.
    std::signal(interrupted.signal, SIG_DFL);
    std::raise(interrupted.signal);
    return 128 + interrupted.signal;
  } catch (const std::exception& failure) {
    terminal->restore();
    std::fprintf(stderr, "%s: %s\n", name, failure.what());
    return 1;
  }
  terminal->restore();
  return 0;
}

}  // namespace veltrane
