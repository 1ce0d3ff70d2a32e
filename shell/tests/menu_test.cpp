/*
 * Draws the main menu, the quit question and the farewell through a Console on a MemoryTerminal
 * and checks the resulting screens cell by cell. The menu's expected picture is put together here:
 * menuPictureOver lays the rows of expectedMenuPanel over a sparkle picture, so the colours that
 * show through are checked along with the texts. The quit question and the farewell are held
 * against golden files instead. A MemoryTerminal gets its keys when it is made, so a test decides
 * beforehand which key is read and when the input ends.
 */
#include "shell/menu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "furniture/backdrop.h"
#include "furniture/sparkle.h"
#include "shell/farewell.h"
#include "shell/quit.h"
#include "shell/settings.h"
#include "shell/tests/pictures.h"
#include "tests/support/picture.h"
#include "tests/support/stand_in_host.h"

namespace veltrane {
namespace {

using shell_test::insideMenuPanel;
using shell_test::Picture;
using test_support::Blanks;

// The menu panel, rows 5-16 from column 16: its characters, and the attribute of each text
// ('.' where the cell keeps the colour of the sparkle beneath).
struct PanelRow {
  std::string characters;
  std::string attributes;
};

// One entry for each of the 12 panel rows, from the top. Both strings of an entry must be 46
// characters long, the width of columns 16 to 61, because menuPictureOver indexes them with column
// - 16.
std::vector<PanelRow> expectedMenuPanel() {
  // The host is set by the build, so the padding of this row is worked out from the length of the
  // item. The item must fit in 46 characters, as the subtraction below is unsigned.
  const std::string faqItem = std::string(" [5] New Zealand FAQ from ") + VELTRANE_FAQ_HOST + " ";
  const std::string blank(46, ' ');
  const std::string kept(46, '.');
  return {
      {blank, kept},
      {"      Veltrane                                ",
       "ffffffffffffff................................"},
      {std::string(46, '-'), std::string(46, 'c')},
      {" [1] RUN the test                             ",
       "eeeeeeeeeeeeeeeee............................."},
      {" [2] Immigration Information                  ",
       "eeeeeeeeeeeeeeeeeeeeeeeeeeee.................."},
      {" [3] New Zealand FAQ part 1   (FULL VERSION)  ",
       "eeeeeeeeeeeeeeeeeeeeeeeeeee99999999999999999.."},
      {" [4] New Zealand FAQ part 2   (FULL VERSION)  ",
       "eeeeeeeeeeeeeeeeeeeeeeeeeee99999999999999999.."},
      {faqItem + std::string(46 - faqItem.size(), ' '),
       std::string(faqItem.size(), 'e') + std::string(46 - faqItem.size(), '.')},
      {" [6] New Zealand MAP                          ",
       "eeeeeeeeeeeeeeeeeeee.........................."},
      {blank, kept},
      {" Please choose 1 to 6 above, or ENTER to quit ",
       "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb."},
      {blank, kept},
  };
}

// Takes lower-case digits only: '9' gives 9, and 'c' gives 'c' - 'a' + 10 = 12.
std::uint8_t hexDigit(char digit) {
  return static_cast<std::uint8_t>(digit <= '9' ? digit - '0' : digit - 'a' + 10);
}

// The picture of the menu over the given sparkle, every attribute byte in it, with the cursor
// hidden after the prompt.
std::string menuPictureOver(const Picture& sparkle) {
  const std::vector<PanelRow> panel = expectedMenuPanel();
  const auto cellAt = [&](int row, int column) {
    Cell expected = sparkle[row][column];
    if (insideMenuPanel(row, column)) {
      // Row 5 and column 16 are index 0 of the table. Cell (8, 17), for example, is character 1 of
      // entry 3, the '[' of item 1, with attribute 'e', which is 14.
      const PanelRow& line = panel[static_cast<std::size_t>(row - 5)];
      expected.character = static_cast<std::uint8_t>(line.characters[column - 16]);
      const char attribute = line.attributes[column - 16];
      if (attribute != '.') expected.attribute = hexDigit(attribute);
      // The table writes the rule as '-' to stay readable, while the screen holds character 196.
      // The replacement applies to every '-' in the panel.
      if (expected.character == '-') expected.character = 196;
    }
    return expected;
  };
  // The prompt fills columns 16 to 60 of row 15, so the cursor waits at column 61, a cell that
  // keeps the sparkle's attribute.
  return test_support::pictureOfCells(cellAt, {15, 61, false}, Blanks::kExact);
}

TEST(MainMenu, EveryRowStandsWithItsAttributesOverTheOpeningSparkle) {
  MemoryTerminal terminal;
  Console console(terminal);
  AssessmentScores scores;
  test_support::StandInHost host(terminal);
  openingSparkle(console);
  // The terminal holds no keys, so the menu is drawn and its first read throws EndOfInput. That
  // ends the call and leaves the finished menu on the terminal to be compared.
  EXPECT_THROW(runMainMenu(console, scores, host), EndOfInput);

  const Screen& shown = terminal.shown();
  EXPECT_TRUE(test_support::samePicture(
      menuPictureOver(shell_test::sparklePicture(shell_test::kOpeningPasses, 0)),
      test_support::picture(shown, Blanks::kExact)));
  EXPECT_FALSE(shown.cursorVisible());
  EXPECT_EQ(shown.cursorRow(), 15);
  EXPECT_EQ(shown.cursorColumn(), 61);
}

TEST(MainMenu, KeyEchoAtThePromptShowsInTheColourOfTheSparkleBeneath) {
  MemoryTerminal terminal{'q'};
  Console console(terminal);
  openingSparkle(console);
  drawMainMenu(console);
  console.readKeyEcho();
  const Picture picture = shell_test::sparklePicture(shell_test::kOpeningPasses, 0);
  // Column 61 is marked '.' in the panel table, so the echoed key must take the sparkle's
  // attribute there and not the prompt's 'b'.
  EXPECT_EQ(console.screen().cell(15, 61), (Cell{'q', picture[15][61].attribute}));
}

// The cells in which two screens differ.
std::vector<std::pair<int, int>> differingCells(const Screen& a, const Screen& b) {
  // The pairs are (row, column), collected row by row, so an expected list has to be in that order
  // too.
  std::vector<std::pair<int, int>> cells;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (a.cell(row, column) != b.cell(row, column)) cells.emplace_back(row, column);
    }
  }
  return cells;
}

TEST(QuitQuestion, StandsOnTheBackdropCellForCellWithTheKeyEchoedAfterIt) {
  MemoryTerminal terminal{'x'};
  // Keeps a copy of the screen as each key is read. Without it, only the screen after the echo
  // could be examined.
  terminal.keepScreensAtKeys(true);
  Console console(terminal);
  AssessmentScores scores;
  openingSparkle(console);
  // The screen is spoiled on purpose with a mark in the last column and a visible cursor, so that
  // the test fails if askToQuit relies on the state it finds.
  console.moveCursor(3, 79);
  console.putAttrText("!", attr::kLightRed);  // column 79 too must be cleared
  console.cursorOn();

  EXPECT_FALSE(askToQuit(console, scores));
  // As the key is read, the screen is the one the end-to-end tests see on a terminal.
  ASSERT_EQ(terminal.screensAtKeys().size(), 1u);
  const Screen& asked = terminal.screensAtKeys()[0];
  EXPECT_TRUE(test_support::matchesGolden(test_support::picture(asked), "quit.txt"));
  // Then only the key is added, in the colour of the panel.
  EXPECT_EQ(differingCells(asked, console.screen()), (std::vector<std::pair<int, int>>{{9, 53}}));
  EXPECT_EQ(console.screen().cell(9, 53), (Cell{'x', attr::kLightGreen}));
  EXPECT_FALSE(console.screen().cursorVisible());
  // The cursor stays on the cell of the echoed key and does not move on to column 54.
  EXPECT_EQ(terminal.shown().cursorRow(), 9);
  EXPECT_EQ(terminal.shown().cursorColumn(), 53);
}

TEST(QuitQuestion, OnlyLowerOrUpperYQuitsAndTheKeyIsKept) {
  // The answer is stored whether or not it quits. Ordinary keys are kept as they are, Enter as 13
  // for example, but Ctrl-Z is stored as -1 and the extended key F1 as 0.
  const struct {
    int key;
    bool quits;
    std::int16_t lastAnswer;
  } cases[] = {
      {'y', true, 'y'},          {'Y', true, 'Y'},  {'n', false, 'n'},
      {'N', false, 'N'},         {13, false, 13},   {key::kCtrlZ, false, -1},
      {key::kEscape, false, 27}, {'q', false, 'q'}, {key::extended(key::kF1), false, 0},
  };
  for (const auto& c : cases) {
    MemoryTerminal terminal{c.key};
    Console console(terminal);
    AssessmentScores scores;
    EXPECT_EQ(askToQuit(console, scores), c.quits) << c.key;
    EXPECT_EQ(scores.lastAnswer, c.lastAnswer) << c.key;
  }
}

TEST(Farewell, WritesItsRowsCellForCellAndLeavesTheCursorShownAtRowEleven) {
  MemoryTerminal terminal;
  Console console(terminal);
  // The golden file holds the whole screen, so the farewell is drawn over a known backdrop.
  drawBackdrop(console);
  showFarewell(console);

  // The picture the end-to-end tests see on the normal screen after the end.
  EXPECT_TRUE(test_support::matchesGolden(test_support::picture(console.screen()), "farewell.txt"));
  EXPECT_TRUE(console.screen().cursorVisible());
  EXPECT_EQ(console.screen().cursorRow(), 11);
  EXPECT_EQ(console.screen().cursorColumn(), 0);
}

}  // namespace
}  // namespace veltrane
