// The map as the 640x480 picture of 16 colours that the map program shows where a screen can
// show pictures: the same outline, cities and texts as its cells, lettered in an 8x16 font of
// the PC kind. Made once, at build time, by the tool in companions/map/.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "companions/map.h"

namespace veltrane {

inline constexpr int kPictureWidth = 640;
inline constexpr int kPictureHeight = 480;
inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// Each glyph's 16 rows, the leftmost pixel in the high bit.
using Glyphs = std::map<char, std::array<std::uint8_t, kGlyphHeight>>;
// "glyph HEX" starts a glyph, then 16 rows of '#' (set) and '.' (clear); '#' at the start of a
// line that does not follow a "glyph" line, and a glyph without its 16 rows, are skipped.
Glyphs parseGlyphs(std::string_view text);

// The picture's pixels, row after row, each a colour of the PC palette: the sea, the islands
// with their coasts, each city's mark by its size and its name, the title and facts, the
// legend and the prompt, where the cell map has them.
std::vector<std::uint8_t> drawMapPicture(const std::vector<Island>& islands,
                                         const std::vector<City>& cities, const Glyphs& glyphs);

}  // namespace veltrane
