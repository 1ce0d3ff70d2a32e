// Code page 437, the character set of every screen and printer text.
#pragma once

#include <cstdint>

namespace veltrane {

// The Unicode glyph that shows a code page 437 byte on a terminal. Byte 0 shows as a blank.
char32_t cp437ToUnicode(std::uint8_t code);

// A printable ASCII stand-in, for terminals that cannot show the glyph.
char cp437ToAscii(std::uint8_t code);

// The code page 437 byte of a typed non-ASCII character, or -1 when it has none; printable
// ASCII maps to itself.
int unicodeToCp437(char32_t point);

}  // namespace veltrane
