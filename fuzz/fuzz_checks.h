// The fuzzed runs: each takes an input of any bytes, runs one part of the program on it and
// checks what must hold for every input. libFuzzer drives them, and the regression test
// replays the inputs that once broke something.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace veltrane::fuzz {

// What one run found: the first broken rule, in words, or nothing when every rule held.
using Finding = std::optional<std::string>;

// Terminal bytes through the key decoder. Byte 0, bit 0: a UTF-8 locale. Then chunks, each a
// header byte (bits 0-6 the length, bit 7 the escape delay running out after the chunk) and
// its bytes. Two decoders decode the stream: one whose keys are taken after every byte, one
// whose keys are taken only after each chunk, so that its queue may overflow.
Finding checkKeyDecoder(std::span<const std::uint8_t> input);

// readNumber called again and again over a key script. Byte 0: bit 0 typed keys (Enter ends a
// line) or a stream of bytes, bits 1-7 the calls (their number modulo 7) that read from a
// fresh line. Bytes 1-2: the cursor's start row and column. Byte 3: the attribute of every cell.
// Bytes 4-5: the target's first value. The rest are keys; 255 and a byte n is the extended key
// n, or the key 255 when n is 255 too.
Finding checkNumberInput(std::span<const std::uint8_t> input);

// The whole program on the memory terminal: the opening sparkle, then the menu until the key
// script ends or the farewell. Byte 0, bit 0: the report goes to a device that is always full
// rather than one that takes it; the rest are keys, as for checkNumberInput. The screen is
// checked at every present: every background black, the cursor on the screen.
Finding checkProgramRun(std::span<const std::uint8_t> input);

}  // namespace veltrane::fuzz
