// The five companion programs as one table. Each native executable runs its entry's screen on
// the real terminal (host/companion_runner.h); any other host (the tests' in-memory terminal, the
// browser edition) runs the same screens in-process on a Console of its own. Nothing here knows of
// a real terminal.
#pragma once

#include <span>
#include <string_view>

namespace veltrane {

class Console;

struct CompanionProgram {
  std::string_view name;   // the file name the menu starts it by: "velinf.com"
  std::string_view title;  // what it is; the texts show it on their top row, the map shows none
  // Draws the program's screens and reads its keys until the user leaves it, then returns.
  // Give each run a fresh Console, as a new program would have. Throws EndOfInput when no key
  // can come, and lets the terminal's Interrupted through.
  void (*screen)(Console& console);
};

// The five, in the order of the menu's items 2 to 6.
std::span<const CompanionProgram> companionPrograms();
// The program of that file name, or nullptr when there is none.
const CompanionProgram* findCompanion(std::string_view name);

}  // namespace veltrane
