#include "companions/map_program.h"

#include <cstdint>
#include <string_view>

#include "companions/built_map.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/picture.h"

namespace veltrane {

namespace {

// The built cells, each row in runs of one attribute; the blanks that a cleared screen has
// already, so that nothing is written into the last cell, which would scroll the screen.
void paintCells(Console& console) {
  const std::span<const std::uint8_t> cells = built::mapCells();
  console.clearScreen();
  console.cursorOff();
  for (int row = 0; row < kRows; ++row) {
    const std::uint8_t* const first = cells.data() + static_cast<std::size_t>(row * kColumns * 2);
    for (int column = 0; column < kColumns;) {
      const std::uint8_t attribute = first[column * 2 + 1];
      char text[kColumns];
      int length = 0;
      while (column + length < kColumns && first[(column + length) * 2 + 1] == attribute) {
        text[length] = static_cast<char>(first[(column + length) * 2]);
        ++length;
      }
      const std::string_view run(text, static_cast<std::size_t>(length));
      column += length;
      if (attribute == kNormalAttribute && run.find_first_not_of(' ') == std::string_view::npos) {
        continue;
      }
      console.moveCursor(static_cast<std::int16_t>(row),
                         static_cast<std::int16_t>(column - length));
      console.putAttrText(run, attribute);
    }
  }
  console.moveCursor(static_cast<std::int16_t>(built::mapCursorRow()),
                     static_cast<std::int16_t>(built::mapCursorColumn()));
}

}  // namespace

void showMap(Console& console) {
  const Picture picture = built::mapPicture();
  for (;;) {
    paintCells(console);
    console.showPicture(picture);
    const std::int16_t k = console.readKeyEcho();
    if (k == key::kEnter || k == key::kEscape || k == 'q' || k == 'Q') return;
    if (k == 0) console.readKeyEcho();  // the scan code of a key without a character
  }
}

}  // namespace veltrane
