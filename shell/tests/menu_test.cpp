#include "shell/menu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "console/utf8.h"
#include "furniture/backdrop.h"
#include "furniture/panels.h"
#include "furniture/sparkle.h"
#include "shell/farewell.h"
#include "shell/quit.h"
#include "shell/settings.h"
#include "shell/tests/pictures.h"
#include "tests/support/picture.h"
#include "tests/support/stand_in_host.h"
#include "tests/support/text.h"

namespace veltrane {
namespace {

using shell_test::insideMenuPanel;
using test_support::Blanks;
using test_support::parsePicture;
using test_support::picture;
using test_support::Picture;

// The attribute byte of a character of an exact picture whose attributes are all below 16.
std::uint8_t attributeValue(char shown) {
  if (shown == '.') return kNormalAttribute;
  return static_cast<std::uint8_t>(shown <= '9' ? shown - '0' : shown - 'A' + 10);
}

// The exact picture of the menu over the sparkle of a golden picture: the sparkle outside the
// panel; inside it, the cells of the panel as it stands on a cleared screen, but for the blanks it
// leaves alone ('.'), which keep the attribute beneath. The cursor is the panel's.
std::string menuPictureOver(const std::string& sparkleGolden) {
  const Picture beneath = parsePicture(test_support::goldenPicture(sparkleGolden));
  const Picture panel = parsePicture(test_support::goldenPicture("main_menu_panel.txt"));
  EXPECT_EQ(beneath.legend, "legend");  // every attribute below 16
  EXPECT_EQ(panel.legend, "legend");
  std::string text = panel.cursor + "\n";
  std::string attributes;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const bool inside = insideMenuPanel(row, column);
      const Picture& shown = inside ? panel : beneath;
      appendUtf8(text, shown.glyphs[row][column]);
      const char attribute = panel.attributes[row][column];
      attributes += inside && attribute != '.' ? attribute : beneath.attributes[row][column];
    }
    text += "|\n";
    attributes += "|\n";
  }
  return text + "\n" + attributes + "legend\n";
}

TEST(MainMenu, PanelStandsWithItsAttributesOnAClearedScreen) {
  MemoryTerminal terminal;
  Console console(terminal);
  drawMainMenu(console);
  EXPECT_TRUE(test_support::matchesGolden(picture(console.screen(), Blanks::kExact),
                                          "main_menu_panel.txt"));
}

TEST(MainMenu, EveryRowStandsWithItsAttributesOverTheOpeningSparkle) {
  MemoryTerminal terminal;
  Console console(terminal);
  AssessmentScores scores;
  test_support::StandInHost host(terminal);
  openingSparkle(console);
  EXPECT_THROW(runMainMenu(console, scores, host), EndOfInput);

  const Screen& shown = terminal.shown();
  // As a terminal shows it: the picture the end-to-end tests and the browser edition see.
  EXPECT_TRUE(test_support::matchesGolden(picture(shown), "menu.txt"));
  if (!test_support::updatingGolden()) {
    EXPECT_TRUE(test_support::samePicture(menuPictureOver("opening_sparkle.txt"),
                                          picture(shown, Blanks::kExact)));
  }
}

TEST(MainMenu, KeyEchoAtThePromptShowsInTheColourOfTheSparkleBeneath) {
  MemoryTerminal terminal{'q'};
  Console console(terminal);
  openingSparkle(console);
  drawMainMenu(console);
  console.readKeyEcho();
  const Picture beneath = parsePicture(test_support::goldenPicture("opening_sparkle.txt"));
  EXPECT_EQ(console.screen().cell(15, 61), (Cell{'q', attributeValue(beneath.attributes[15][61])}));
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

// A companion that cannot be started is named on the panel of the quit question, with why, until
// a key goes back to the menu; a reason too long for its two rows ends in an ellipsis, and what
// is not printable shows as '?'.
TEST(MainMenu, SaysWhichCompanionCouldNotStartAndWhyUntilAKey) {
  struct Case {
    const char* key;
    StartFailure failure;
    std::vector<std::string> rows;  // rows 8 to 10 of the panel
  };
  const Case cases[] = {
      {"2",
       {"velinf.com", "not found in /usr/local/libexec/veltrane"},
       {" Cannot start velinf.com", " not found in /usr/local/libexec/veltrane", ""}},
      {"6",
       {"velgeo.exe",
        "not found in /home/someone/a\tfolder/with a name far too long for any "
        "panel at all/libexec/veltrane"},
       {" Cannot start velgeo.exe", " not found in /home/someone/a?folder/with a",
        " name far too long for any panel at all/lib..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    MemoryTerminal terminal{c.key[0], 'x', '\r', 'y'};
    terminal.keepScreensAtKeys(true);
    Console console(terminal);
    AssessmentScores scores;
    test_support::StandInHost host(terminal);
    host.startFailure = c.failure;
    runMainMenu(console, scores, host);
    ASSERT_EQ(terminal.screensAtKeys().size(), 4u);
    const Screen& said = terminal.screensAtKeys()[1];
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const int row = 8 + static_cast<int>(i);
      EXPECT_EQ(test_support::cellsText(said, row, kPanelColumn, kPanelWidth),
                c.rows[i] + std::string(kPanelWidth - c.rows[i].size(), ' '))
          << "row " << row;
    }
    EXPECT_EQ(said.cell(8, kPanelColumn + 1).attribute, attr::kYellow);
    const std::string prompt = "        PRESS ANY KEY TO CONTINUE";
    EXPECT_EQ(test_support::cellsText(said, 12, kPanelColumn, static_cast<int>(prompt.size())),
              prompt);
    // The key after it goes back to the menu, and the menu takes the next.
    const std::string item = " [2] Immigration Information";
    EXPECT_EQ(test_support::cellsText(terminal.screensAtKeys()[2], 9, kPanelColumn,
                                      static_cast<int>(item.size())),
              item);
    EXPECT_EQ(host.children.size(), 1u);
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
