#include "companions/pager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companions/embedded.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/memory_terminal.h"
#include "tests/support/picture.h"
#include "tests/support/text.h"

namespace veltrane {
namespace {

using test_support::Blanks;
using test_support::cellsText;
using test_support::picture;
using test_support::rowText;

// Sixty numbered lines: three pages, the last one with fourteen lines.
std::string threePages() {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\n";
  return text + "\n\n";
}

// The page number each key was read on, from the status row.
std::vector<int> pagesAtKeys(const MemoryTerminal& terminal) {
  std::vector<int> pages;
  for (const Screen& screen : terminal.screensAtKeys()) {
    pages.push_back(std::stoi(cellsText(screen, 24, 6, 3)));
  }
  return pages;
}

TEST(Pager, ScreenLinesExpandTabsDropReturnsAndCarryLongLines) {
  const std::string eightyFive(85, 'x');
  const std::vector<std::string> lines = screenLines("a\tb\r\n\n" + eightyFive + "\n  \n\n");
  EXPECT_EQ(lines, (std::vector<std::string>{"a       b", "", std::string(80, 'x'), "xxxxx"}));
  EXPECT_TRUE(screenLines("").empty());
  EXPECT_EQ(pageCount({}), 1);
  EXPECT_EQ(pageCount(std::vector<std::string>(23, "x")), 1);
  EXPECT_EQ(pageCount(std::vector<std::string>(24, "x")), 2);
}

TEST(Pager, KeysMoveThroughThePagesAndLeave) {
  using key::extended;
  struct Case {
    const char* name;
    std::initializer_list<int> keys;
    std::vector<int> pages;  // the page shown at each key
  };
  const Case cases[] = {
      {"Enter goes on and leaves on the last page", {13, 13, 13}, {1, 2, 3}},
      {"Space, Page Down and Down go on and stop at the end",
       {' ', extended(key::kPageDown), extended(key::kDown), ' ', 27},
       {1, 2, 3, 3, 3}},
      {"End, Page Up, Up, Backspace and Home go back",
       {extended(key::kEnd), extended(key::kPageUp), extended(key::kUp), 8, 8, 13,
        extended(key::kHome), 'q'},
       {1, 3, 2, 1, 1, 1, 2, 1}},
      {"other keys stay", {'x', extended(key::kF1), 26, 10, 'Q'}, {1, 1, 1, 1, 1}},
      {"Escape leaves at once", {27}, {1}},
  };
  const std::string text = threePages();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryTerminal terminal(c.keys);
    terminal.keepScreensAtKeys(true);
    Console console(terminal);
    runPager(console, "TITLE", text);
    EXPECT_EQ(pagesAtKeys(terminal), c.pages);
    EXPECT_EQ(terminal.keysLeft(), 0u);
  }
}

TEST(Pager, EndOfInputIsThrown) {
  MemoryTerminal terminal({' '});
  Console console(terminal);
  EXPECT_THROW(runPager(console, "TITLE", threePages()), EndOfInput);
}

// The second page of three: the title row white on blue, lines 24 to 46, the status row with its
// keys in colour and its last cell left alone, the cursor hidden. Then the last page, drawn over
// it: lines 47 to 60, nothing left below them, and the status row of the last page.
TEST(Pager, PageShowsTitleTextAndStatusRows) {
  const std::vector<std::string> lines = screenLines(threePages());
  MemoryTerminal terminal;
  Console console(terminal);
  drawPage(console, "TITLE", lines, 1);
  EXPECT_TRUE(
      test_support::matchesGolden(picture(console.screen(), Blanks::kExact), "pager_page_2.txt"));
  drawPage(console, "TITLE", lines, 2);
  EXPECT_TRUE(
      test_support::matchesGolden(picture(console.screen(), Blanks::kExact), "pager_page_3.txt"));
}

TEST(Pager, EveryTextReachesItsLastLine) {
  for (const std::string_view text : {embedded::informationText(), embedded::faqPart1Text(),
                                      embedded::faqPart2Text(), embedded::faqArchiveText()}) {
    const std::vector<std::string> lines = screenLines(text);
    SCOPED_TRACE(lines.front());
    ASSERT_GT(pageCount(lines), 2);
    MemoryTerminal terminal({key::extended(key::kEnd), 13});
    Console console(terminal);
    runPager(console, "TITLE", text);
    const int lastRow = static_cast<int>((lines.size() - 1) % kPageLines) + 1;
    EXPECT_EQ(rowText(terminal.shown(), lastRow), lines.back());
    EXPECT_EQ(terminal.keysLeft(), 0u);
  }
}

}  // namespace
}  // namespace veltrane
