/*
 * Checks where Screen puts characters, attributes and the cursor, above all at the edges of the
 * grid. Each test draws on a new Screen, whose cells start as blanks with attribute 7, so a cell
 * that still holds that value has not been drawn on.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/text.h"

namespace veltrane {
namespace {

using test_support::cellsText;

TEST(Screen, ClearBlanksEveryCellAndKeepsTheCursor) {
  Screen screen;
  screen.moveCursor(3, 4);
  screen.putAttrText("xyz", 12);
  // The three characters moved the cursor from column 4 to column 7, and it has to stay there.
  screen.clear();
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      ASSERT_EQ(screen.cell(row, column), (Cell{' ', 7}));
    }
  }
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cursorColumn(), 7);
}

TEST(Screen, PutAttrTextSetsAttributesPrintTextKeepsThem) {
  Screen screen;
  screen.moveCursor(2, 10);
  screen.putAttrText("    ", 10);
  screen.moveCursor(2, 10);
  // Reaches columns 10 to 12. Column 13 keeps attribute 10 from the four blanks before, and column
  // 14 was never touched.
  screen.printText("  A");
  EXPECT_EQ(screen.cell(2, 10), (Cell{' ', 10}));
  EXPECT_EQ(screen.cell(2, 12), (Cell{'A', 10}));
  EXPECT_EQ(screen.cell(2, 13), (Cell{' ', 10}));
  EXPECT_EQ(screen.cell(2, 14), (Cell{' ', 7}));
  screen.moveCursor(2, 10);
  screen.putAttrText("B", 12);
  EXPECT_EQ(screen.cell(2, 10), (Cell{'B', 12}));
}

TEST(Screen, LineBreaksInBothWaysOfWriting) {
  Screen screen;
  screen.moveCursor(5, 7);
  screen.putAttrText("a\nb", 14);
  EXPECT_EQ(screen.cell(5, 7).character, 'a');
  EXPECT_EQ(screen.cell(6, 0), (Cell{'b', 14}));
  screen.moveCursor(8, 9);
  screen.printText("c\n");
  EXPECT_EQ(screen.cursorRow(), 9);
  EXPECT_EQ(screen.cursorColumn(), 0);
  screen.moveCursor(8, 9);
  screen.printText("\rd");
  EXPECT_EQ(screen.cell(8, 0).character, 'd');
}

TEST(Screen, EightyCharactersOnTheLastRowScrollAtOnce) {
  Screen screen;
  screen.moveCursor(24, 0);
  // The 80th character lands in column 79 and wraps at once, which scrolls the full row up to row
  // 23 without a line feed in the text.
  screen.putAttrText(std::string(80, 'x'), 12);
  EXPECT_EQ(cellsText(screen, 23, 0, kColumns), std::string(80, 'x'));
  EXPECT_EQ(screen.cell(23, 0).attribute, 12);
  EXPECT_EQ(cellsText(screen, 24, 0, kColumns), std::string(80, ' '));
  EXPECT_EQ(screen.cell(24, 0).attribute, 12);  // the new row takes the attribute of (24, 0)
  EXPECT_EQ(screen.cursorRow(), 24);
  EXPECT_EQ(screen.cursorColumn(), 0);
}

TEST(Screen, WrapAtColumn79) {
  Screen screen;
  screen.moveCursor(3, 78);
  screen.printText("xyz");
  EXPECT_EQ(screen.cell(3, 78).character, 'x');
  EXPECT_EQ(screen.cell(3, 79).character, 'y');
  EXPECT_EQ(screen.cell(4, 0).character, 'z');
}

TEST(Screen, TwentyFiveLinesOfSeventyNineScrollTheFirstOff) {
  Screen screen;
  screen.moveCursor(0, 0);
  for (int line = 0; line < 25; ++line) {
    // The first 24 lines fill rows 0 to 23. The line feed of the 25th scrolls once, so A is lost
    // and rows 0 to 23 hold B to Y. Column 79 is not written and keeps attribute 7.
    screen.putAttrText(std::string(79, static_cast<char>('A' + line)) + "\n",
                       static_cast<std::uint8_t>(1 + line % 15));
  }
  for (int row = 0; row < 24; ++row) {
    EXPECT_EQ(screen.cell(row, 0).character, 'B' + row) << row;
    EXPECT_EQ(screen.cell(row, 79), (Cell{' ', 7})) << row;
  }
  // This is 10, the colour of the last line. The new row takes it across its whole width from
  // column 0, not the 7 that stood in column 79.
  const std::uint8_t last = 1 + 24 % 15;
  EXPECT_EQ(cellsText(screen, 24, 0, kColumns), std::string(80, ' '));
  for (int column = 0; column < kColumns; ++column)
    EXPECT_EQ(screen.cell(24, column).attribute, last);
  EXPECT_EQ(screen.cursorRow(), 24);
  EXPECT_EQ(screen.cursorColumn(), 0);
}

TEST(Screen, EchoMovesOnCarriageReturnAndBackspace) {
  Screen screen;
  screen.moveCursor(15, 61);
  screen.echo('\r');
  EXPECT_EQ(screen.cursorRow(), 15);
  EXPECT_EQ(screen.cursorColumn(), 0);
  screen.echo('q');
  // Moves back over the q without blanking it, which is where echo differs from eraseBack.
  screen.echo(8);
  EXPECT_EQ(screen.cursorColumn(), 0);
  EXPECT_EQ(screen.cell(15, 0).character, 'q');
  screen.echo(7);
  EXPECT_EQ(screen.cursorColumn(), 0);
}

}  // namespace
}  // namespace veltrane
