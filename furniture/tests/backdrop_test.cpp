#include "furniture/backdrop.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "tests/support/picture.h"

namespace veltrane {
namespace {

using test_support::Blanks;

// Blocks in rows 0-23 but for column 79, row 24 blank in the backdrop's green, the cursor hidden
// at the start of row 24; nothing left of the text drawn before.
TEST(Backdrop, FillsRowsZeroToTwentyThreeAndLeavesRowTwentyFourBlankGreen) {
  MemoryTerminal terminal;
  Console console(terminal);
  console.putAttrText("left over", attr::kLightRed);
  drawBackdrop(console);
  EXPECT_TRUE(test_support::matchesGolden(test_support::picture(console.screen(), Blanks::kExact),
                                          "backdrop.txt"));
}

}  // namespace
}  // namespace veltrane
