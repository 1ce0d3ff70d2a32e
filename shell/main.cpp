#include <clocale>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/curses_terminal.h"

int main() {
  std::setlocale(LC_ALL, "");
  std::string error;
  auto terminal = veltrane::CursesTerminal::open(error);
  if (!terminal) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  veltrane::Console console(*terminal);
  console.clearScreen();
  console.moveCursor(10, 20);
  console.putAttrText("Veltrane \xdb\xdb\xc4\xc4 press a key", 14);
  try {
    console.readKeyEcho();
  } catch (const veltrane::EndOfInput&) {
  }
  terminal->closeLeaving(console.screen());
  return 0;
}
