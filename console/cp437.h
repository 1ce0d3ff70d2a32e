// Code page 437, the character set of every screen and printer text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veltrane {

// The code page 437 characters the screens draw with.
inline constexpr char kHorizontalLine = '\xc4';
inline constexpr char kFullBlock = '\xdb';
inline constexpr char kUpperHalfBlock = '\xdf';
inline constexpr char kLowerHalfBlock = '\xdc';

// The Unicode glyph that shows a code page 437 byte on a terminal. Byte 0 shows as a blank.
char32_t cp437ToUnicode(std::uint8_t code);

// A printable ASCII stand-in, for terminals that cannot show the glyph.
char cp437ToAscii(std::uint8_t code);

// The code page 437 byte of a typed non-ASCII character, or -1 when it has none; printable
// ASCII maps to itself.
int unicodeToCp437(char32_t point);

// Text from outside (a file name, a terminal type, a command's message) made safe to show: each
// byte other than printable ASCII as '?', so that none can act on the terminal.
std::string asPrintableAscii(std::string_view text);

}  // namespace veltrane
