// Writes the picture of each companion program's first screen as it runs natively, on the
// in-memory terminal, into a folder (NAME.txt for each program of the table; the folder is
// made when missing), for the browser test to compare with what the page shows:
//   companion_pictures FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "companions/programs.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/memory_terminal.h"
#include "tests/support/picture.h"

int main(int argc, char** argv) {
  using namespace veltrane;
  if (argc != 2) {
    std::fputs("usage: companion_pictures FOLDER\n", stderr);
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  for (const CompanionProgram& program : companionPrograms()) {
    MemoryTerminal terminal({key::kEscape});
    terminal.keepScreensAtKeys(true);
    Console console(terminal);
    program.screen(console);
    std::ofstream file(std::string(argv[1]) + "/" + std::string(program.name) + ".txt");
    file << test_support::picture(terminal.screensAtKeys().at(0));
    if (!file) return 1;
  }
  return 0;
}
