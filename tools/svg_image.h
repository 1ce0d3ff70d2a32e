// A screen of cells as an SVG picture, for the pictures in the documentation: the 16 PC
// colours, code page 437 glyphs as Unicode text, and the block characters as rectangles so that
// the sparkle and the backdrop look right whatever fonts the viewer has.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace veltrane::tools {

// One cell is this many pixels; a picture is kColumns x kRows cells.
inline constexpr int kCellWidth = 10;
inline constexpr int kCellHeight = 20;

// The colours of a PC colour text display, by attribute colour number 0-15.
inline constexpr std::array<std::string_view, 16> kPcColours = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

// The picture of the screen, title included as its accessible name. The same screen always
// gives the same bytes, so committed pictures can be compared with freshly made ones.
std::string screenToSvg(const Screen& screen, std::string_view title);

}  // namespace veltrane::tools
