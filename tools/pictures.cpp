#include "tools/pictures.h"

#include <functional>
#include <stdexcept>
#include <string_view>

#include "assessment/scores.h"
#include "console/console.h"
#include "console/memory_terminal.h"
#include "furniture/sparkle.h"
#include "shell/menu.h"
#include "tests/support/stand_in_host.h"

namespace veltrane::tools {

namespace {

// One test from the menu to a pass, then back to the menu and out through the quit question.
void typeScript(MemoryTerminal& terminal) {
  terminal.type("1");      // the menu: run the test
  terminal.type("\r\r");   // both introduction pages
  terminal.type("4");      // a bachelor's degree: 12 points
  terminal.type("5\r");    // ten years of work experience: 5 points
  terminal.type("2");      // 25 to 29 years old: 10 points
  terminal.type("y1\r");   // settlement funds and one more block: 2 and 1
  terminal.type("1y");     // a family sponsor and a job offer: 2 and 3, cut back to 5 in all
  terminal.type("\r\ry");  // leave the results, then quit from the menu
}

bool rowHolds(const Screen& screen, int row, std::string_view text) {
  std::string characters;
  for (int column = 0; column < kColumns; ++column) {
    characters += static_cast<char>(screen.cell(row, column).character);
  }
  return characters.find(text) != std::string::npos;
}

const Screen& firstScreen(const std::vector<Screen>& screens,
                          const std::function<bool(const Screen&)>& wanted, std::string_view what) {
  for (const Screen& screen : screens) {
    if (wanted(screen)) return screen;
  }
  throw std::runtime_error("the scripted run showed no " + std::string(what));
}

}  // namespace

std::vector<Picture> documentationPictures() {
  MemoryTerminal terminal;
  terminal.keepScreensAtKeys(true);
  typeScript(terminal);
  Console console(terminal);
  AssessmentScores scores;
  test_support::StandInHost host(terminal);
  try {
    openingSparkle(console);
    runMainMenu(console, scores, host);
  } catch (const EndOfInput&) {
    throw std::runtime_error("the scripted run needed more keys than it has");
  }
  const std::vector<Screen>& screens = terminal.screensAtKeys();
  return {
      {"menu.svg", "Veltrane: the main menu over the opening sparkle",
       firstScreen(
           screens, [](const Screen& s) { return rowHolds(s, 9, "[2] Immigration Information"); },
           "main menu")},
      {"question.svg", "Veltrane: the age question of the points test",
       firstScreen(
           screens, [](const Screen& s) { return rowHolds(s, 2, "Age Factors"); }, "age question")},
      {"results.svg", "Veltrane: the results screen of a test with a pass",
       firstScreen(
           screens, [](const Screen& s) { return rowHolds(s, 0, "RESULTS OF POINTS TEST"); },
           "results screen")},
  };
}

}  // namespace veltrane::tools
