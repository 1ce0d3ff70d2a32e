// The program with a fault planted in it, for the tests of the crash path: the real terminal,
// the opening sparkle and the menu, but key 1 crashes instead of starting the points test.
// VELTRANE_CRASH says how: "abort" (the default) calls abort(), "segv" writes through a null
// pointer.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assessment/scores.h"
#include "console/console.h"
#include "console/curses_terminal.h"
#include "furniture/sparkle.h"
#include "shell/menu.h"

namespace {

// Kept from the sanitizers' own null check, so that the fault reaches the signal.
[[gnu::no_sanitize("undefined")]] void writeThroughNull() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

void crash(veltrane::Console&, veltrane::AssessmentScores&) {
  const char* how = std::getenv("VELTRANE_CRASH");
  if (how != nullptr && std::strcmp(how, "segv") == 0) writeThroughNull();
  std::abort();
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  std::string error;
  auto terminal = veltrane::CursesTerminal::open(error);
  if (!terminal) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  veltrane::Console console(*terminal);
  veltrane::AssessmentScores scores;
  veltrane::MenuActions actions = veltrane::standardMenuActions();
  actions.pointsTest = crash;
  veltrane::openingSparkle(console);
  veltrane::runMainMenu(console, scores, actions);
  terminal->closeLeaving(console.screen());
  return 0;
}
