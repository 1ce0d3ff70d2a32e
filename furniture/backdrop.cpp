#include "furniture/backdrop.h"

#include "console/console.h"
#include "console/cp437.h"
#include "furniture/repeated.h"

namespace veltrane {

namespace {

constexpr auto kBackdropLine = repeated<79>(kFullBlock);

}  // namespace

void drawBackdrop(Console& console) {
  console.clearScreen();
  console.moveCursor(0, 0);
  console.cursorOff();
  // Each line ends with a line break, the last one too: it scrolls the first line off and
  // leaves row 24 blank in the backdrop's colour.
  for (int line = 0; line < 25; ++line) {
    console.putAttrText(kBackdropLine, attr::kLightGreen);
    console.putAttrText("\n", attr::kLightGreen);
  }
}

}  // namespace veltrane
