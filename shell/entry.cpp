#include "shell/entry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "assessment/scores.h"
#include "console/console.h"
#include "console/program_terminal.h"
#include "furniture/sparkle.h"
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

// The most memory the program takes beyond what it holds at its start, with room to spare:
// the terminal's description as the terminfo library reads it, the painter's output, the
// working storage and a child's start. It is made sure of before anything else, so that no
// step fails half-way for want of memory, where the terminfo library would end the program with
// a message of its own and the C++ library could not even report the failure.
constexpr std::size_t kMemoryToRunIn = 1024 * 1024;

bool memoryToRunIn() {
  void* block = std::malloc(kMemoryToRunIn);
  if (block == nullptr) return false;
  std::free(block);
  return true;
}

int notEnoughMemory() {
  std::fputs("not enough memory\n", stdout);
  std::fflush(stdout);
  return 2;
}

}  // namespace

int runProgram() {
  if (!memoryToRunIn()) return notEnoughMemory();
  bool lineMode = false;
  std::unique_ptr<WorkingStorage> storage;
  try {
    // Chosen before the storage, whose launcher copies the environment that tells the
    // companions.
    lineMode = chooseLineMode();
    storage = std::make_unique<WorkingStorage>();
  } catch (const std::bad_alloc&) {
    return notEnoughMemory();
  }

  ProgramTerminal terminal;
  try {
    std::string error;
    if (!terminal.open(lineMode, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    Console& console = storage->console.emplace(terminal.get());
    openingSparkle(console);
    const int status =
        runMainMenu(console, storage->scores, standardMenuActions(storage->launcher));
    terminal.closeLeaving(console.screen());
    return status;
  } catch (const EndOfInput&) {
    terminal.reset();
    std::fputs("veltrane: end of input\n", stderr);
    return 1;
  } catch (const Interrupted& interrupted) {
    terminal.reset();
    TerminalSignals::endBySignal(interrupted.signal);
  } catch (const std::bad_alloc&) {
    terminal.reset();
    return notEnoughMemory();
  }
}

}  // namespace veltrane
