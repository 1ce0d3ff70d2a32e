/*
 * Draws the backdrop, the message panel and the sparkles on a Console over a MemoryTerminal, then
 * reads the Screen back cell by cell. The fixed drawings are probed at their corners and edges;
 * the random ones are compared with numbers and pictures from a reference generator. That works
 * only while both generators stay in step, so each test starts with a fresh Console and the order
 * of the drawing calls matters.
 */
#include "shell/decor.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "shell/tests/pictures.h"

namespace veltrane {
namespace {

using shell_test::interludePicture;
using shell_test::kOpeningPasses;
using shell_test::Picture;
using shell_test::sparklePicture;

constexpr Cell kBlock{219, 10};
constexpr Cell kBlankGreen{' ', 10};
constexpr Cell kBlankGrey{' ', 7};

struct Position {
  int row;
  int column;
};

// The ASSERT ends this helper at the first wrong cell, so a bad picture gives one failure instead
// of one per cell; the calling test still goes on.
void expectPicture(const Screen& screen, const Picture& picture) {
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      ASSERT_EQ(screen.cell(row, column), picture[row][column]) << row << "," << column;
    }
  }
}

TEST(Backdrop, FillsRowsZeroToTwentyThreeAndLeavesRowTwentyFourBlankGreen) {
  MemoryTerminal terminal;
  Console console(terminal);
  // Puts something on the screen first, so that the checks below do not rest on an empty one.
  console.putAttrText("left over", 12);
  drawBackdrop(console);
  const Screen& screen = console.screen();

  const struct {
    Position at;
    Cell expected;
  } cases[] = {
      {{0, 0}, kBlock},       {{23, 78}, kBlock}, {{0, 79}, kBlankGrey},
      {{23, 79}, kBlankGrey}, {{12, 40}, kBlock}, {{24, 0}, kBlankGreen},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screen.cell(c.at.row, c.at.column), c.expected) << c.at.row << "," << c.at.column;
  }
  // Row 24 is green in column 79 too, while the rows checked above stop at column 78.
  for (int column = 0; column < kColumns; ++column) {
    EXPECT_EQ(screen.cell(24, column), kBlankGreen) << column;
  }
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_EQ(screen.cursorRow(), 24);
  EXPECT_EQ(screen.cursorColumn(), 0);
}

TEST(MessagePanel, ClearsItsAreaKeepingTheBackdropColourAndNothingAround) {
  MemoryTerminal terminal;
  Console console(terminal);
  drawBackdrop(console);
  // The backdrop leaves the cursor hidden; switching it on makes the last check prove that the
  // panel hides it.
  console.cursorOn();
  drawMessagePanel(console);
  const Screen& screen = console.screen();

  // The panel spans rows 6 to 12 and columns 16 to 61: its four corners are blank, and the cells
  // one step outside are still blocks.
  const struct {
    Position at;
    Cell expected;
  } cases[] = {
      {{6, 16}, kBlankGreen},  {{12, 61}, kBlankGreen}, {{6, 61}, kBlankGreen},
      {{12, 16}, kBlankGreen}, {{5, 16}, kBlock},       {{13, 16}, kBlock},
      {{6, 15}, kBlock},       {{6, 62}, kBlock},       {{13, 61}, kBlock},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screen.cell(c.at.row, c.at.column), c.expected) << c.at.row << "," << c.at.column;
  }
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_EQ(screen.cursorRow(), 12);
  EXPECT_EQ(screen.cursorColumn(), 62);
}

TEST(MessagePanel, KeyEchoShowsInTheColourKeptFromTheBackdrop) {
  MemoryTerminal terminal{'k'};
  Console console(terminal);
  drawBackdrop(console);
  drawMessagePanel(console);
  console.moveCursor(9, 30);
  EXPECT_EQ(console.readKeyEcho(), 'k');
  // No colour is passed to readKeyEcho; the 10 comes from the blank cell already there.
  EXPECT_EQ(console.screen().cell(9, 30), (Cell{'k', 10}));
}

TEST(Sparkle, FirstEightBlocksOfTheOpeningFallWhereTheFirstNumbersSay) {
  const Position expected[] = {{12, 0}, {3, 1}, {23, 2}, {20, 3}, {24, 4}, {1, 5}, {9, 6}, {5, 7}};
  shell_test::ReferenceGenerator generator;
  MemoryTerminal terminal;
  Console console(terminal);
  console.clearScreen();
  sparklePass(console, 12);
  for (int column = 0; column < 8; ++column) {
    // Column n takes the next number, and its thousands give the row: 12000 to 12999 in column 0
    // means the block at (12, 0).
    const Position& at = expected[column];
    EXPECT_EQ(generator.next() / 1000, at.row) << "reference, column " << column;
    EXPECT_EQ(console.screen().cell(at.row, at.column), (Cell{219, 12}))
        << at.row << "," << at.column;
  }
}

TEST(Sparkle, PassDrawsEightHundredNumbers) {
  MemoryTerminal terminal;
  Console console(terminal);
  sparklePass(console, 9);
  // The reference has skipped 800 numbers, so one draw more or fewer in the pass would put the two
  // out of step.
  EXPECT_EQ(console.randomNumber(), shell_test::ReferenceGenerator(800).next());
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
  // The opening uses up its numbers first, and interludePicture(n) counts on from there; without
  // this call the pictures would not match.
  openingSparkle(console);
  for (int n = 1; n <= 3; ++n) {
    drawBackdrop(console);
    interludeSparkle(console);
    expectPicture(console.screen(), interludePicture(n));
  }
}

TEST(Sparkle, ReferenceGivesTheLargestValueForTheOneStateWithLowBits8000) {
  // The 208th number of a run is the first whose state has 0x8000 as its low 16 bits.
  shell_test::ReferenceGenerator generator(207);
  MemoryTerminal terminal;
  Console console(terminal);
  // Brings the console level with the reference, so that both give their 208th number next.
  for (int i = 0; i < 207; ++i) console.randomNumber();
  EXPECT_EQ(generator.next(), 32767);
  EXPECT_EQ(console.randomNumber(), 32767);
}

}  // namespace
}  // namespace veltrane
