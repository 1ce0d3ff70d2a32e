// A small program for the end-to-end tests of the real terminal. It draws a known pattern
// (the 16 foreground colours, backgrounds, blink, code page 437 glyphs), then shows the code of
// every key it reads on row 6. A few keys do something of their own:
//   q  ends normally; the line "probe done" stays on the normal screen
//   c  hides the cursor, C shows it again
//   #  reads a number with readNumber and shows it on row 9
//   !  aborts, for the crash path
//   h  hands the terminal over as to a child, in its normal modes, until a line is typed (which
//      the terminal echoes itself), then takes it back
// It ends on signals and at the end of input the way the program does: the terminal restored,
// then the same signal, or status 1 and one line on standard error.
#include <poll.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "host/native_host.h"

namespace {

using veltrane::Console;

void drawPattern(Console& console) {
  console.clearScreen();
  for (int colour = 0; colour < 16; ++colour) {
    console.moveCursor(0, static_cast<std::int16_t>(colour));
    console.putAttrText(std::string(1, "0123456789ABCDEF"[colour]),
                        static_cast<std::uint8_t>(colour));
    console.moveCursor(1, static_cast<std::int16_t>(colour));
    console.putAttrText("\xdb", static_cast<std::uint8_t>(colour));
  }
  console.moveCursor(2, 0);
  for (int background = 0; background < 8; ++background) {
    console.putAttrText("bg", static_cast<std::uint8_t>(background << 4 | 15));
  }
  console.moveCursor(3, 0);
  console.putAttrText("BLINK", 132);
  console.putAttrText(" steady", 12);
  console.moveCursor(4, 0);
  console.putAttrText("\xc4\xdb\xb0\xb1\xb2\xc9\xcd\xbb\xb3\x01\x03\x82\xe1\xe3\xf8", 7);
  console.moveCursor(5, 0);
  console.printText("keys:");
}

// The codes read so far, newest last, kept to one row.
void showCode(Console& console, std::string& codes, int code) {
  codes += std::to_string(code) + " ";
  if (codes.size() > 79) codes.erase(0, codes.size() - 79);
  console.moveCursor(6, 0);
  console.putAttrText(codes, 7);
}

void readNumberLine(Console& console) {
  console.moveCursor(8, 0);
  console.printText("number? ");
  std::int16_t value = 0;
  const bool stored = console.readNumber(value);
  console.moveCursor(9, 0);
  console.putAttrText(std::string(30, ' '), 7);
  console.moveCursor(9, 0);
  if (stored) {
    console.printText("number %d", value);
  } else {
    console.printText("no number");
  }
}

void handOverUntilALine(Console& console, veltrane::TtyTerminal& terminal) {
  terminal.handOver(console.screen());
  pollfd line{STDIN_FILENO, POLLIN, 0};  // with the normal modes, readable once a line ends
  ::poll(&line, 1, 10'000);
  terminal.takeBack();
}

// Returns when q is typed.
void run(Console& console, veltrane::TtyTerminal& terminal) {
  drawPattern(console);
  std::string codes;
  for (;;) {
    console.moveCursor(20, 0);
    const std::int16_t code = console.readKeyEcho();
    showCode(console, codes, code);
    if (code == 'q') return;
    if (code == 'c') console.cursorOff();
    if (code == 'C') console.cursorOn();
    if (code == '#') readNumberLine(console);
    if (code == '!') std::abort();
    if (code == 'h') handOverUntilALine(console, terminal);
  }
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  const auto terminal = veltrane::openTerminalOrSay();
  if (!terminal) return 1;
  Console console(*terminal);
  try {
    run(console, *terminal);
  } catch (const veltrane::Interrupted& interrupted) {
    terminal->restore();
    std::signal(interrupted.signal, SIG_DFL);
    std::raise(interrupted.signal);
    return 128 + interrupted.signal;
  } catch (const veltrane::EndOfInput&) {
    terminal->restore();
    std::fprintf(stderr, "terminal_probe: end of input\n");
    return 1;
  }
  console.clearScreen();
  console.moveCursor(0, 0);
  console.putAttrText("probe done\n", 14);
  terminal->leave(console.screen());
  return 0;
}
