#include <cstddef>
#include <string>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "fuzz/key_script.h"

namespace veltrane::fuzz {

namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr int kFreshLinePattern = 7;

// Every cell of the screen in one attribute, the cursor at the given place.
void prepareScreen(Console& console, std::uint8_t attribute, int row, int column) {
  console.moveCursor(0, 0);
  console.putAttrText(std::string(kRows * kColumns, '.'), attribute);
  console.moveCursor(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
}

Finding checkScreen(const Screen& screen, std::uint8_t attribute) {
  if (Finding finding = checkCursor(screen)) return finding;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (screen.cell(row, column).attribute != attribute) {
        return "the echo changed the attribute at (" + std::to_string(row) + ", " +
               std::to_string(column) + ")";
      }
    }
  }
  return std::nullopt;
}

}  // namespace

Finding checkNumberInput(std::span<const std::uint8_t> input) {
  if (input.size() < kHeaderSize) return std::nullopt;
  const std::uint8_t flags = input[0];
  const std::uint8_t attribute = input[3];
  MemoryTerminal terminal;
  terminal.setInteractive((flags & 1) != 0);
  typeKeyScript(terminal, input.subspan(kHeaderSize));
  Console console(terminal);
  prepareScreen(console, attribute, input[1] % kRows, input[2] % kColumns);

  auto target = static_cast<std::int16_t>(input[4] | (input[5] << 8));
  // Every call takes a key or a character of pending text, or is at most the seventh call in a
  // row over text without a number, or ends the run.
  const std::size_t callLimit = kFreshLinePattern * (2 * terminal.keysLeft() + 2);
  for (std::size_t call = 0;; ++call) {
    if (call == callLimit) return "readNumber was called " + std::to_string(call) + " times";
    const bool freshLine = ((flags >> (1 + call % kFreshLinePattern)) & 1) != 0;
    if (freshLine) console.nextNumberFromFreshLine();
    const std::int16_t before = target;
    const std::size_t keysBefore = terminal.keysLeft();
    const bool stored = console.readNumber(target);
    if (!stored && target != before) {
      return "readNumber returned false and changed the target from " + std::to_string(before) +
             " to " + std::to_string(target);
    }
    if (Finding finding = checkScreen(console.screen(), attribute)) return finding;
    if (stored) continue;
    // Nothing stored: the script has ended, or text without a number is pending and stays
    // so until the next number is read from a fresh line, which never comes.
    const bool neverFresh = (flags >> 1) == 0;
    if (terminal.keysLeft() == 0 || (terminal.keysLeft() == keysBefore && neverFresh)) break;
  }
  return std::nullopt;
}

}  // namespace veltrane::fuzz
