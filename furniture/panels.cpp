/*
 * Blanks a box row by row in one shared loop; the two panels differ only in their first and last
 * rows.
 */
#include "furniture/panels.h"

#include <cstdint>

#include "console/console.h"

namespace veltrane {

namespace {

constexpr auto kPanelLine = repeated<kPanelWidth>(' ');

void drawPanel(Console& console, std::int16_t firstRow, std::int16_t lastRow) {
  console.cursorOff();
  // Both bounds are included: 6 to 12 clears seven rows.
  for (std::int16_t row = firstRow; row <= lastRow; ++row) {
    console.moveCursor(row, kPanelColumn);
    console.printText(kPanelLine);
  }
}

}  // namespace

void drawMessagePanel(Console& console) { drawPanel(console, 6, 12); }

void drawMenuPanel(Console& console) { drawPanel(console, 5, 16); }

}  // namespace veltrane
