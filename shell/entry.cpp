#include "shell/entry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "assessment/scores.h"
#include "console/console.h"
#include "console/host.h"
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
  try {
    const auto storage = std::make_unique<WorkingStorage>(host.terminal());
    Console& console = storage->console;
    openingSparkle(console);
    const int status = runMainMenu(console, storage->scores, host);
    host.leave(console.screen());
    return status;
  } catch (const EndOfInput&) {
    host.giveBackTerminal();
    std::fputs("veltrane: end of input\n", stderr);
    return 1;
  } catch (const Interrupted& interrupted) {
    host.endBySignal(interrupted.signal);
    std::abort();  // not reached: a host ends the program there
  } catch (const std::bad_alloc&) {
    host.giveBackTerminal();
    return sayNotEnoughMemory();
  }
}

}  // namespace veltrane
