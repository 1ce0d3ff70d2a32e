#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "furniture/sparkle.h"
#include "shell/entry.h"
#include "shell/menu.h"
#include "shell/tests/pictures.h"
#include "tests/support/drawn_numbers.h"
#include "tests/support/picture.h"
#include "tests/support/stand_in_host.h"
#include "tests/support/text.h"

namespace veltrane {
namespace {

using shell_test::insideMenuPanel;
using test_support::Blanks;
using test_support::cellsText;
using test_support::goldenPicture;
using test_support::numberAfter;
using test_support::parsePicture;
using test_support::picture;
using test_support::Picture;

// What an action saw when the menu started it.
struct Call {
  std::string what;  // the command tail of the child
  std::string path;
  std::int16_t lastAnswer;
  bool screenBlank;
  bool cursorHome;
  bool cursorVisible;
};

bool screenBlank(const Screen& screen) {
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (screen.cell(row, column) != Cell{}) return false;
    }
  }
  return true;
}

// 'M' for the menu, 'Q' for the quit question, 'F' for the farewell, '?' for anything else.
char screenKind(const Screen& screen) {
  if (cellsText(screen, 15, 16, 45) == " Please choose 1 to 6 above, or ENTER to quit") return 'M';
  if (cellsText(screen, 9, 16, 37) == "         DO YOU REALLY WANT TO QUIT ?") return 'Q';
  if (cellsText(screen, 1, 0, 41) == "    Thanks for using V3.0 of the Veltrane") return 'F';
  return '?';
}

// Whether the screen outside the menu panel is the sparkle of the golden picture, every
// attribute byte of it.
::testing::AssertionResult outsidePanelMatches(const Screen& screen, const std::string& golden) {
  const Picture shown = parsePicture(picture(screen, Blanks::kExact));
  const Picture expected = parsePicture(goldenPicture(golden));
  if (shown.legend != expected.legend) return ::testing::AssertionFailure() << shown.legend;
  std::string problems;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (insideMenuPanel(row, column)) continue;
      if (shown.glyphs[row][column] != expected.glyphs[row][column] ||
          shown.attributes[row][column] != expected.attributes[row][column]) {
        problems += " (" + std::to_string(row) + ", " + std::to_string(column) + ")";
      }
    }
  }
  if (problems.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not as " << golden << ":" << problems;
}

// Stands in for the launcher, and notes what each child saw when it started.
class Recorder {
 public:
  Recorder(Terminal& terminal, const AssessmentScores& scores) : host_(terminal), scores_(scores) {
    host_.child = [this](Console& console, const char* path, const char* tail) -> std::int16_t {
      record(console, tail, path);
      return -1;  // as when the child could not be started: the menu must not care
    };
  }

  Host& host() { return host_; }
  const std::vector<Call>& calls() const { return calls_; }

 private:
  void record(const Console& console, std::string what, std::string path) {
    const Screen& screen = console.screen();
    calls_.push_back({std::move(what), std::move(path), scores_.lastAnswer, screenBlank(screen),
                      screen.cursorRow() == 0 && screen.cursorColumn() == 0,
                      screen.cursorVisible()});
  }

  test_support::StandInHost host_;
  const AssessmentScores& scores_;
  std::vector<Call> calls_;
};

// A whole points test after the menu's key 1, one key read for each: both introduction pages,
// the qualification, a work experience of 10, the age, no funds, the sponsor, no job offer, and
// Enter at the results.
const std::vector<int> kPointsTestKeys = {'a', 'b', '5', '1', '0', '\r', '2', 'n', '3', 'n', '\r'};
const std::string kPointsTestScreens(kPointsTestKeys.size(), '?');

std::vector<int> operator+(std::vector<int> keys, const std::vector<int>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

struct ExpectedCall {
  std::string what;
  std::int16_t key;  // the menu key, in lastAnswer when the action starts
};

constexpr int kF1 = key::extended(key::kF1);

TEST(MainMenu, DispatchesEveryKeyAndComesBackAfterTheInterludeSparkle) {
  const struct {
    const char* name;
    std::vector<int> keys;
    std::vector<ExpectedCall> calls;  // in order
    std::string screens;              // what each key read showed
    bool farewell;
    int interludes;
    std::int16_t lastAnswer;
  } cases[] = {
      // The results screen leaves the record at zero, the last answer too.
      {"1 runs the points test",
       std::vector<int>{'1'} + kPointsTestKeys,
       {},
       "M" + kPointsTestScreens + "M",
       false,
       1,
       0},
      {"2 runs the information", {'2'}, {{"/cvelinf.com", '2'}}, "MM", false, 1, '2'},
      {"3 runs FAQ part 1", {'3'}, {{"/cvelqa1.com", '3'}}, "MM", false, 1, '3'},
      {"4 runs FAQ part 2", {'4'}, {{"/cvelqa2.com", '4'}}, "MM", false, 1, '4'},
      {"5 runs the archived FAQ", {'5'}, {{"/cvelqa3.com", '5'}}, "MM", false, 1, '5'},
      {"6 runs the map", {'6'}, {{"/cvelgeo.exe", '6'}}, "MM", false, 1, '6'},
      {"Enter, then y", {13, 'y'}, {}, "MQ", true, 0, 'y'},
      {"0, then Y", {'0', 'Y'}, {}, "MQ", true, 0, 'Y'},
      {"7, then n", {'7', 'n'}, {}, "MQM", false, 1, 'n'},
      {"Escape, then N", {key::kEscape, 'N'}, {}, "MQM", false, 1, 'N'},
      {"a letter, then Enter", {'a', 13}, {}, "MQM", false, 1, 13},
      {"Ctrl-Z, then Ctrl-Z", {key::kCtrlZ, key::kCtrlZ}, {}, "MQM", false, 1, -1},
      {"Ctrl-Z, then y", {key::kCtrlZ, 'y'}, {}, "MQ", true, 0, 'y'},
      {"y at the menu only asks", {'y'}, {}, "MQ", false, 0, 'y'},
      // 0 opens the quit question, which reads 59 at once without showing anything new.
      {"F1", {kF1}, {}, "MM", false, 1, 59},
      {"a round of actions",
       std::vector<int>{'1'} + kPointsTestKeys + std::vector<int>{'2', 'q', 'n', '6', 'q', 'Y'},
       {{"/cvelinf.com", '2'}, {"/cvelgeo.exe", '6'}},
       "M" + kPointsTestScreens + "MMQMMQ",
       true,
       4,
       'Y'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryTerminal terminal;
    for (const int k : c.keys) terminal.type({k});
    terminal.keepScreensAtKeys(true);
    Console console(terminal);
    AssessmentScores scores;
    Recorder recorder(terminal, scores);
    openingSparkle(console);  // as the program starts
    if (c.farewell) {
      EXPECT_EQ(runMainMenu(console, scores, recorder.host()), 0);
      EXPECT_EQ(screenKind(console.screen()), 'F');
    } else {
      EXPECT_THROW(runMainMenu(console, scores, recorder.host()), EndOfInput);
    }
    EXPECT_EQ(scores.lastAnswer, c.lastAnswer);

    std::string screens;
    int menus = 0;
    for (const Screen& screen : terminal.screensAtKeys()) {
      screens += screenKind(screen);
      // The n-th menu stands over the picture of the n-th interlude (the first over the opening).
      if (screens.back() == 'M') {
        EXPECT_TRUE(outsidePanelMatches(
            screen, menus == 0 ? "opening_sparkle.txt"
                               : "interlude_sparkle_" + std::to_string(menus) + ".txt"))
            << "menu " << menus;
        ++menus;
      }
    }
    EXPECT_EQ(screens, c.screens);
    // The opening drew 4800 numbers, each interlude 1600.
    EXPECT_EQ(console.randomNumber(), numberAfter(4800 + c.interludes * 1600));

    ASSERT_EQ(recorder.calls().size(), c.calls.size());
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
      const Call& call = recorder.calls()[i];
      EXPECT_EQ(call.what, c.calls[i].what);
      EXPECT_EQ(call.lastAnswer, c.calls[i].key);
      EXPECT_FALSE(call.cursorVisible);
      EXPECT_EQ(call.path, "\\command.com");
      EXPECT_TRUE(call.screenBlank);
      EXPECT_TRUE(call.cursorHome);
    }
  }
}

// Each stage the program tells its host, with the number of keys read when it told it: the
// menu before its key, the points test after both introduction pages, the results before
// their key (again after a report not printed).
TEST(MainMenu, TellsTheHostEachStageOfItsFlow) {
  using Stage = ProgramStage;
  const std::vector<int> questions(kPointsTestKeys.begin(), kPointsTestKeys.end() - 1);
  const struct {
    const char* name;
    std::vector<int> keys;
    bool printFails;
    std::vector<std::pair<Stage, std::size_t>> stages;
  } cases[] = {
      {"a points test",
       std::vector<int>{'1'} + kPointsTestKeys,
       false,
       {{Stage::kMenu, 0}, {Stage::kPointsTest, 3}, {Stage::kResults, 11}, {Stage::kMenu, 12}}},
      {"a printed report",
       std::vector<int>{'1'} + questions + std::vector<int>{'p', '\r'},
       false,
       {{Stage::kMenu, 0}, {Stage::kPointsTest, 3}, {Stage::kResults, 11}, {Stage::kMenu, 13}}},
      {"a report not printed, then Enter",
       std::vector<int>{'1'} + questions + std::vector<int>{'p', '\r', 'x', '\r'},
       true,
       {{Stage::kMenu, 0},
        {Stage::kPointsTest, 3},
        {Stage::kResults, 11},
        {Stage::kResults, 14},
        {Stage::kMenu, 15}}},
      {"the quit question answered no", {'7', 'n'}, false, {{Stage::kMenu, 0}, {Stage::kMenu, 2}}},
      {"a companion", {'2'}, false, {{Stage::kMenu, 0}, {Stage::kMenu, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryTerminal terminal;
    for (const int k : c.keys) terminal.type({k});
    terminal.keepScreensAtKeys(true);
    Console console(terminal);
    AssessmentScores scores;
    test_support::StandInHost host(terminal);
    if (c.printFails) host.printFailure = PrintFailure{"cannot write veltrane.prn"};
    std::vector<std::pair<Stage, std::size_t>> told;
    host.onStage = [&](Stage stage) { told.emplace_back(stage, terminal.screensAtKeys().size()); };
    EXPECT_THROW(runMainMenu(console, scores, host), EndOfInput);
    EXPECT_EQ(told, c.stages);
  }
}

TEST(MainMenu, KeyOneReachesTheRealPointsTest) {
  MemoryTerminal terminal{'1'};
  terminal.keepScreensAtKeys(true);
  Console console(terminal);
  AssessmentScores scores;
  test_support::StandInHost host(terminal);
  EXPECT_THROW(runMainMenu(console, scores, host), EndOfInput);
  ASSERT_GE(terminal.screensAtKeys().size(), 2u);
  EXPECT_EQ(screenKind(terminal.screensAtKeys()[0]), 'M');
  EXPECT_EQ(screenKind(terminal.screensAtKeys()[1]), '?') << "the points test shows its own screen";
}

// The program takes one way out by its terminal: the farewell left on it after the quit
// question's y, the terminal given back when the input ends.
TEST(Program, LeavesByOneWayOut) {
  const struct {
    const char* keys;
    int status;
    int leaves;
    int givenBack;
  } cases[] = {
      {"\ry", 0, 1, 0},
      {"\r", 1, 0, 1},
      {"", 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
    MemoryTerminal terminal;
    terminal.type(c.keys);
    test_support::StandInHost host(terminal);
    EXPECT_EQ(runProgram(host), c.status);
    EXPECT_EQ(terminal.leaves(), c.leaves);
    EXPECT_EQ(terminal.givenBack(), c.givenBack);
    EXPECT_EQ(screenKind(terminal.shown()) == 'F', c.leaves == 1);
  }
}

}  // namespace
}  // namespace veltrane
