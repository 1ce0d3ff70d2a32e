#include "shell/entry.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "assessment/scores.h"
#include "console/console.h"
#include "console/curses_terminal.h"
#include "shell/decor.h"
#include "shell/launcher.h"
#include "shell/menu.h"

namespace veltrane {

namespace {

// Everything the program works with, obtained in one piece before anything is drawn. The
// console is made once the terminal it draws on is open.
struct WorkingStorage {
  std::optional<Console> console;
  AssessmentScores scores;
  launch::ChildLauncher launcher{launch::systemHostPaths()};
};

int notEnoughMemory() {
  std::fputs("not enough memory\n", stdout);
  std::fflush(stdout);
  return 2;
}

// Ends the program by the signal that asked it to end, the way it would have ended without
// a handler.
[[noreturn]] void endBySignal(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace

int runProgram() {
  std::unique_ptr<WorkingStorage> storage;
  try {
    storage = std::make_unique<WorkingStorage>();
  } catch (const std::bad_alloc&) {
    return notEnoughMemory();
  }

  std::unique_ptr<CursesTerminal> terminal;
  try {
    std::string error;
    terminal = CursesTerminal::open(error);
    if (!terminal) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    Console& console = storage->console.emplace(*terminal);
    openingSparkle(console);
    const int status =
        runMainMenu(console, storage->scores, standardMenuActions(storage->launcher));
    terminal->closeLeaving(console.screen());
    return status;
  } catch (const EndOfInput&) {
    terminal.reset();
    std::fputs("veltrane: end of input\n", stderr);
    return 1;
  } catch (const Interrupted& interrupted) {
    terminal.reset();
    endBySignal(interrupted.signal);
  } catch (const std::bad_alloc&) {
    terminal.reset();
    return notEnoughMemory();
  }
}

}  // namespace veltrane
