#include "furniture/sparkle.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "furniture/backdrop.h"
#include "tests/support/drawn_numbers.h"
#include "tests/support/picture.h"

namespace veltrane {
namespace {

using test_support::Blanks;
using test_support::matchesGolden;
using test_support::numberAfter;
using test_support::picture;

// One pass on a cleared screen: in each column but the last, ten blocks at the rows the next
// numbers give by their thousands (the first eight at rows 12, 3, 23, 20, 24, 1, 9 and 5), and
// nothing where a number gives row 25 or more.
TEST(Sparkle, PassPutsTenBlocksInAColumnWhereTheNumbersSay) {
  MemoryTerminal terminal;
  Console console(terminal);
  console.clearScreen();
  sparklePass(console, attr::kLightRed);
  EXPECT_TRUE(matchesGolden(picture(console.screen(), Blanks::kExact), "sparkle_pass.txt"));
  EXPECT_EQ(console.randomNumber(), numberAfter(800)) << "a pass draws eight hundred numbers";
}

TEST(Sparkle, OpeningPictureLeavesNothingOfTheScreenBeforeAndColumn79Alone) {
  for (const bool cursorVisible : {false, true}) {
    SCOPED_TRACE(cursorVisible);
    MemoryTerminal terminal;
    Console console(terminal);
    drawBackdrop(console);  // nothing of it may survive
    if (cursorVisible) console.cursorOn();
    openingSparkle(console);
    // The cursor is left as it was: the golden picture holds it hidden.
    const std::string shown = picture(console.screen(), Blanks::kExact);
    if (!cursorVisible) {
      EXPECT_TRUE(matchesGolden(shown, "opening_sparkle.txt"));
    } else if (!test_support::updatingGolden()) {
      const test_support::Picture expected =
          test_support::parsePicture(test_support::goldenPicture("opening_sparkle.txt"));
      const test_support::Picture parts = test_support::parsePicture(shown);
      EXPECT_EQ(parts.glyphs, expected.glyphs);
      EXPECT_EQ(parts.attributes, expected.attributes);
      EXPECT_TRUE(console.screen().cursorVisible());
    }
    EXPECT_EQ(console.randomNumber(), numberAfter(4800));
  }
}

TEST(Sparkle, EachInterludeStartsFromAClearedScreenWithTheNextNumbers) {
  MemoryTerminal terminal;
  Console console(terminal);
  openingSparkle(console);
  for (int n = 1; n <= 4; ++n) {
    drawBackdrop(console);
    interludeSparkle(console);
    EXPECT_TRUE(matchesGolden(picture(console.screen(), Blanks::kExact),
                              "interlude_sparkle_" + std::to_string(n) + ".txt"));
  }
}

}  // namespace
}  // namespace veltrane
