#include "shell/menu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "shell/decor.h"
#include "shell/farewell.h"
#include "shell/quit.h"
#include "shell/settings.h"
#include "shell/tests/pictures.h"

namespace veltrane {
namespace {

using shell_test::attributeRows;
using shell_test::characterRows;
using shell_test::insideMenuPanel;
using shell_test::Picture;

// The menu panel, rows 5-16 from column 16: its characters, and the attribute of each text
// ('.' where the cell keeps the colour of the sparkle beneath).
struct PanelRow {
  std::string characters;
  std::string attributes;
};

std::vector<PanelRow> expectedMenuPanel() {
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

std::uint8_t hexDigit(char digit) {
  return static_cast<std::uint8_t>(digit <= '9' ? digit - '0' : digit - 'a' + 10);
}

// Whether the screen shows the menu over the given picture, cell for cell.
::testing::AssertionResult showsMenuOver(const Screen& screen, const Picture& picture) {
  const std::vector<PanelRow> panel = expectedMenuPanel();
  const std::vector<std::string> characters = characterRows(screen);
  const std::vector<std::string> attributes = attributeRows(screen);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      Cell expected = picture[row][column];
      if (insideMenuPanel(row, column)) {
        const PanelRow& line = panel[static_cast<std::size_t>(row - 5)];
        expected.character = static_cast<std::uint8_t>(line.characters[column - 16]);
        const char attribute = line.attributes[column - 16];
        if (attribute != '.') expected.attribute = hexDigit(attribute);
        if (expected.character == '-') expected.character = 196;
      }
      if (screen.cell(row, column) != expected) {
        return ::testing::AssertionFailure()
               << "cell " << row << "," << column << " holds "
               << int{screen.cell(row, column).character} << "/"
               << int{screen.cell(row, column).attribute} << ", expected "
               << int{expected.character} << "/" << int{expected.attribute}
               << "\nrow: " << characters[row] << "\nattributes: " << attributes[row];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(MainMenu, EveryRowStandsWithItsAttributesOverTheOpeningSparkle) {
  MemoryTerminal terminal;
  Console console(terminal);
  AssessmentScores scores;
  openingSparkle(console);
  EXPECT_THROW(runMainMenu(console, scores), EndOfInput);

  const Screen& shown = terminal.shown();
  EXPECT_TRUE(showsMenuOver(shown, shell_test::sparklePicture(shell_test::kOpeningPasses, 0)));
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
  EXPECT_EQ(console.screen().cell(15, 61), (Cell{'q', picture[15][61].attribute}));
}

const std::vector<std::string> kQuitCharacters = {
    "############################################################################### ",
    "############################################################################### ",
    "############################################################################### ",
    "############################################################################### ",
    "############################################################################### ",
    "############################################################################### ",
    "################      Veltrane                                ################# ",
    "################----------------------------------------------################# ",
    "################                                              ################# ",
    "################         DO YOU REALLY WANT TO QUIT ?x        ################# ",
    "################                                              ################# ",
    "################                                              ################# ",
    "################                                              ################# ",
    "############################################################################### ",
    "############################################################################### ",
    "############################################################################### ",
    "############################################################################### ",
    "############################################################################### ",
    "############################################################################### ",
    "############################################################################### ",
    "############################################################################### ",
    "############################################################################### ",
    "############################################################################### ",
    "############################################################################### ",
    "                                                                                ",
};
const std::vector<std::string> kQuitAttributes = {
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaacccccccccccccccaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaccccccccccccccccccccccccccccccccccccccccccccccaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
};

TEST(QuitQuestion, StandsOnTheBackdropCellForCellWithTheKeyEchoedAfterIt) {
  MemoryTerminal terminal{'x'};
  Console console(terminal);
  AssessmentScores scores;
  openingSparkle(console);
  console.moveCursor(3, 79);
  console.putAttrText("!", 12);  // column 79 too must be cleared
  console.cursorOn();

  EXPECT_FALSE(askToQuit(console, scores));
  EXPECT_EQ(characterRows(console.screen()), kQuitCharacters);
  EXPECT_EQ(attributeRows(console.screen()), kQuitAttributes);
  EXPECT_FALSE(console.screen().cursorVisible());
  EXPECT_EQ(terminal.shown().cursorRow(), 9);
  EXPECT_EQ(terminal.shown().cursorColumn(), 53);
}

TEST(QuitQuestion, OnlyLowerOrUpperYQuitsAndTheKeyIsKept) {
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
  drawBackdrop(console);
  showFarewell(console);

  const std::string email = std::string(25, ' ') + VELTRANE_AUTHOR_EMAIL;
  std::vector<std::string> characters = {
      std::string(77, '-') + "   ",
      "    Thanks for using V3.0 of the Veltrane" + std::string(39, ' '),
      std::string(80, ' '),
      email + std::string(80 - email.size(), ' '),
      "                              Be seeing you !!" + std::string(34, ' '),
      std::string(77, '-') + "   ",
  };
  std::vector<std::string> attributes = {
      std::string(80, '7'),
      std::string(41, 'e') + std::string(39, '7'),
      std::string(14, 'e') + std::string(66, '7'),
      std::string(email.size(), 'a') + std::string(80 - email.size(), '7'),
      std::string(46, '9') + std::string(34, '7'),
      std::string(80, '7'),
  };
  characters.resize(kRows, std::string(80, ' '));
  attributes.resize(kRows, std::string(80, '7'));

  EXPECT_EQ(characterRows(console.screen()), characters);
  EXPECT_EQ(attributeRows(console.screen()), attributes);
  EXPECT_TRUE(console.screen().cursorVisible());
  EXPECT_EQ(console.screen().cursorRow(), 11);
  EXPECT_EQ(console.screen().cursorColumn(), 0);
}

}  // namespace
}  // namespace veltrane
