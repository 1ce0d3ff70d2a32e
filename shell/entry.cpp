/*
 * Runs the program on a host's terminal from the opening picture to the exit status. Console and
 * scores share one heap block obtained before the first drawing. A normal end leaves the final
 * screen standing, while the handlers give the terminal back or end by signal.
 */
#include "shell/entry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "assessment/scores.h"
#include "console/console.h"
#include "console/host.h"
#include "console/terminal.h"
#include "furniture/sparkle.h"
#include "shell/menu.h"

namespace veltrane {

namespace {

// Everything the program works with, obtained in one piece before anything is drawn.
struct WorkingStorage {
  explicit WorkingStorage(Terminal& terminal) : console(terminal) {}
  Console console;
  AssessmentScores scores;
};

}  // namespace

int sayNotEnoughMemory() {
  std::fputs("not enough memory\n", stdout);
  std::fflush(stdout);
  return 2;
}

int runProgram(Host& host) {
  // Taken outside the try block because the handlers use it after unwinding has destroyed the
  // working storage.
  Terminal& terminal = host.terminal();
  try {
    const auto storage = std::make_unique<WorkingStorage>(terminal);
    Console& console = storage->console;
    openingSparkle(console);
    const int status = runMainMenu(console, storage->scores, host);
    terminal.leave(console.screen());
    return status;
  } catch (const EndOfInput&) {
    terminal.giveBack();
    std::fputs("veltrane: end of input\n", stderr);
    return 1;
  } catch (const Interrupted& interrupted) {
    terminal.endBySignal(interrupted.signal);
    std::abort();  // not reached: the terminal ends the program there
  } catch (const std::bad_alloc&) {
    terminal.giveBack();
    return sayNotEnoughMemory();
  }
}

}  // namespace veltrane
