/*
 * Turns fuzz bytes into typed keys and reports a cursor found off the screen.
 */
#include "fuzz/key_script.h"

#include <cstddef>
#include <string>

#include "console/keys.h"

namespace veltrane::fuzz {

namespace {
constexpr std::uint8_t kExtendedPrefix = 255;
}  // namespace

void typeKeyScript(MemoryTerminal& terminal, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Bytes 65, 255, 72, 255 type 65, extended(72), then 255; the size test keeps ++i from reading
    // past the end.
    if (bytes[i] != kExtendedPrefix || i + 1 == bytes.size()) {
      terminal.type({bytes[i]});
    } else {
      const std::uint8_t next = bytes[++i];
      terminal.type({next == kExtendedPrefix ? 255 : key::extended(next)});
    }
  }
}

Finding checkCursor(const Screen& screen) {
  const int row = screen.cursorRow();
  const int column = screen.cursorColumn();
  // Both upper bounds are exclusive, so column 80 is already a finding.
  if (row >= 0 && row < kRows && column >= 0 && column < kColumns) return std::nullopt;
  return "the cursor went to (" + std::to_string(row) + ", " + std::to_string(column) + ")";
}

}  // namespace veltrane::fuzz
