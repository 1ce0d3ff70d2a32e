#include "furniture/sparkle.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "furniture/backdrop.h"
#include "furniture/tests/sparkle_reference.h"

namespace veltrane {
namespace {

using furniture_test::interludePicture;
using furniture_test::kOpeningPasses;
using furniture_test::Picture;
using furniture_test::sparklePicture;

struct Position {
  int row;
  int column;
};

void expectPicture(const Screen& screen, const Picture& picture) {
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      ASSERT_EQ(screen.cell(row, column), picture[row][column]) << row << "," << column;
    }
  }
}

TEST(Sparkle, FirstEightBlocksOfTheOpeningFallWhereTheFirstNumbersSay) {
  const Position expected[] = {{12, 0}, {3, 1}, {23, 2}, {20, 3}, {24, 4}, {1, 5}, {9, 6}, {5, 7}};
  furniture_test::ReferenceGenerator generator;
  MemoryTerminal terminal;
  Console console(terminal);
  console.clearScreen();
  sparklePass(console, attr::kLightRed);
  for (int column = 0; column < 8; ++column) {
    const Position& at = expected[column];
    EXPECT_EQ(generator.next() / 1000, at.row) << "reference, column " << column;
    EXPECT_EQ(console.screen().cell(at.row, at.column), (Cell{219, attr::kLightRed}))
        << at.row << "," << at.column;
  }
}

TEST(Sparkle, PassDrawsEightHundredNumbers) {
  MemoryTerminal terminal;
  Console console(terminal);
  sparklePass(console, attr::kLightBlue);
  EXPECT_EQ(console.randomNumber(), furniture_test::ReferenceGenerator(800).next());
}

TEST(Sparkle, OpeningPictureMatchesTheGeneratorAndLeavesColumn79Alone) {
  for (const bool cursorVisible : {true, false}) {
    MemoryTerminal terminal;
    Console console(terminal);
    drawBackdrop(console);  // nothing of it may survive
    if (cursorVisible) console.cursorOn();
    openingSparkle(console);
    expectPicture(console.screen(), sparklePicture(kOpeningPasses, 0));
    EXPECT_EQ(console.screen().cursorVisible(), cursorVisible);
  }
}

TEST(Sparkle, EachInterludeStartsFromAClearedScreenWithTheNextNumbers) {
  MemoryTerminal terminal;
  Console console(terminal);
  openingSparkle(console);
  for (int n = 1; n <= 3; ++n) {
    drawBackdrop(console);
    interludeSparkle(console);
    expectPicture(console.screen(), interludePicture(n));
  }
}

TEST(Sparkle, ReferenceGivesTheLargestValueForTheOneStateWithLowBits8000) {
  // The 208th number of a run is the first whose state has 0x8000 as its low 16 bits.
  furniture_test::ReferenceGenerator generator(207);
  MemoryTerminal terminal;
  Console console(terminal);
  for (int i = 0; i < 207; ++i) console.randomNumber();
  EXPECT_EQ(generator.next(), 32767);
  EXPECT_EQ(console.randomNumber(), 32767);
}

}  // namespace
}  // namespace veltrane
