// A picture that a screen can show in place of its cells, on a terminal that can show pictures:
// pixels in the 16 colours of the PC palette. The cells stay what shows everywhere else.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace veltrane {

// The PC's 16 colours as 0xRRGGBB, in the order of the attribute's colour numbers.
inline constexpr std::array<std::uint32_t, 16> kPcPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct Picture {
  int width = 0;
  int height = 0;
  // The pixels row after row in runs of one colour: a byte of the run's length less one, then
  // a byte of its colour (0-15).
  std::span<const std::uint8_t> runs;
  std::string_view png;    // the same picture as a PNG file, for whatever takes one
  std::string_view words;  // what it shows, in lines ended by a line feed, for a listener
  // The grid its lettering stands on (a glyph's cell): a smaller copy keeps its share of the
  // lines of each cell, so that the letters stay whole.
  int cellWidth = 1;
  int cellHeight = 1;
};

// The colour of every pixel, row after row: width * height bytes, a run past the end dropped
// and the pixels past the runs' end black.
std::vector<std::uint8_t> pictureColours(const Picture& picture);

// Runs of pixels as a Picture holds them.
std::vector<std::uint8_t> runsOf(std::span<const std::uint8_t> colours);

}  // namespace veltrane
