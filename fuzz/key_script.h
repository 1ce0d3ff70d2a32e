// What the fuzzed runs share: keys from bytes, and the screen checks.
#pragma once

#include <cstdint>
#include <span>

#include "console/memory_terminal.h"
#include "console/screen.h"
#include "fuzz/fuzz_checks.h"

namespace veltrane::fuzz {

// Types the bytes as keys: 255 and a byte n is the extended key n, or the key 255 when n is
// 255 too; a 255 at the very end is the key 255.
void typeKeyScript(MemoryTerminal& terminal, std::span<const std::uint8_t> bytes);

// The cursor must stand on the screen (rows 0-24, columns 0-79) whatever was typed.
Finding checkCursor(const Screen& screen);

}  // namespace veltrane::fuzz
