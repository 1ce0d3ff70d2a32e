/*
 * Draws the pictures that lie behind the program's text, straight onto the Console, and keeps no
 * state of its own. The panels overwrite part of what is there, so the backdrop has to come first,
 * while each sparkle picture clears the screen and then layers its passes.
 */
#include "shell/decor.h"

#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace veltrane {

namespace {

constexpr std::string_view kBackdropLine =
    "\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb"
    "\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb"
    "\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb"
    "\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\n";
static_assert(kBackdropLine.size() == 80);

constexpr std::string_view kPanelLine = "                                              ";
static_assert(kPanelLine.size() == 46);

constexpr std::string_view kSparkleBlock = "\xdb";

// Later passes overwrite earlier blocks where they meet, so the order decides which colour ends on
// top; here it is 15.
constexpr std::uint8_t kOpeningPasses[] = {12, 10, 9, 14, 11, 15};
constexpr std::uint8_t kInterludePasses[] = {9, 10};

void drawPanel(Console& console, std::int16_t firstRow, std::int16_t lastRow) {
  console.cursorOff();
  for (std::int16_t row = firstRow; row <= lastRow; ++row) {
    console.moveCursor(row, 16);
    console.printText(kPanelLine);
  }
}

}  // namespace

void drawBackdrop(Console& console) {
  console.clearScreen();
  console.moveCursor(0, 0);
  console.cursorOff();
  // The 25th line fills row 24 and its newline scrolls the screen up by one, which leaves the
  // bottom row blank.
  for (int line = 0; line < 25; ++line) console.putAttrText(kBackdropLine, 10);
}

void drawMessagePanel(Console& console) { drawPanel(console, 6, 12); }

void drawMenuPanel(Console& console) { drawPanel(console, 5, 16); }

void sparklePass(Console& console, unsigned char attribute) {
  for (int sweep = 0; sweep < 10; ++sweep) {
    for (std::int16_t column = 0; column < 80; ++column) {
      // A number is drawn even for column 79, so every pass uses the same count. The division
      // picks the row: 24999 gives 24, the last one, and 25000 gives 25, which is skipped.
      const std::int16_t row = static_cast<std::int16_t>(console.randomNumber() / 1000);
      if (row < 25 && column < 79) {
        console.moveCursor(row, column);
        console.putAttrText(kSparkleBlock, attribute);
      }
    }
  }
}

void openingSparkle(Console& console) {
  console.clearScreen();
  console.moveCursor(0, 0);
  for (const std::uint8_t attribute : kOpeningPasses) sparklePass(console, attribute);
}

void interludeSparkle(Console& console) {
  console.clearScreen();
  console.moveCursor(0, 0);
  for (const std::uint8_t attribute : kInterludePasses) sparklePass(console, attribute);
}

}  // namespace veltrane
