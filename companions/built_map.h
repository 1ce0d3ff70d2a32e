// The map program's cells, picture and words, made at build time by the tool in
// companions/map/ from the map's data, so that no start pays for working them out.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/picture.h"

namespace veltrane::built {

// The 80x25 cells row after row, two bytes each: the character (code page 437), the attribute.
std::span<const std::uint8_t> mapCells();
// Where the map leaves the cursor: at the end of its prompt.
int mapCursorRow();
int mapCursorColumn();
// The 640x480 picture, with the map in words as its text.
Picture mapPicture();

}  // namespace veltrane::built
