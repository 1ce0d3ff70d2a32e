/*
 * Checks the table of companion programs against screens built independently from the same parts.
 * firstPage and map draw each expected screen on a console of their own; the test then runs each
 * program on a memory terminal holding a single Escape and compares the screen seen at that key.
 * The table's order, names, titles and lookup are checked in the same loop.
 */
#include "companions/programs.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string_view>

#include "companions/embedded.h"
#include "companions/map.h"
#include "companions/pager.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/memory_terminal.h"

namespace veltrane {

// A screen in a failure message: its characters, row by row.
void PrintTo(const Screen& screen, std::ostream* out) {
  // Characters alone are printed, so two screens that differ just in their attributes look alike
  // in the message.
  for (int row = 0; row < kRows; ++row) {
    *out << '\n';
    for (int column = 0; column < kColumns; ++column) *out << screen.cell(row, column).character;
  }
}

namespace {

// What a program shows first, drawn from the pieces it is made of on a console of its own.
Screen firstPage(std::string_view title, std::string_view text) {
  MemoryTerminal terminal;
  Console console(terminal);
  drawPage(console, title, screenLines(text), 0);
  // Returned by value: the copy outlives the console and terminal, which end with this function.
  return console.screen();
}

Screen map() {
  MemoryTerminal terminal;
  Console console(terminal);
  drawMap(console, parseOutline(embedded::outlineData()), parseCities(embedded::citiesData()));
  return console.screen();
}

TEST(CompanionTable, EachProgramRunsInProcessShowsItsFirstScreenAndLeavesOnEscape) {
  struct Case {
    std::string_view name;
    std::string_view title;
    Screen first;
  };
  const Case cases[] = {
      // in the order of the menu's items 2 to 6
      {"velinf.com", "Veltrane - Immigration Information",
       firstPage("Veltrane - Immigration Information", embedded::informationText())},
      {"velqa1.com", "Veltrane - New Zealand FAQ part 1",
       firstPage("Veltrane - New Zealand FAQ part 1", embedded::faqPart1Text())},
      {"velqa2.com", "Veltrane - New Zealand FAQ part 2",
       firstPage("Veltrane - New Zealand FAQ part 2", embedded::faqPart2Text())},
      {"velqa3.com", "Veltrane - New Zealand FAQ from the Internet FAQ archive",
       firstPage("Veltrane - New Zealand FAQ from the Internet FAQ archive",
                 embedded::faqArchiveText())},
      {"velgeo.exe", "Veltrane - Map of New Zealand", map()},
  };
  const auto programs = companionPrograms();
  // An assertion that stops the test, since the loop below indexes cases by the table's size.
  ASSERT_EQ(programs.size(), std::size(cases));
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const CompanionProgram& program = programs[i];
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(program.name, c.name);
    EXPECT_EQ(program.title, c.title);
    // Compares addresses: the lookup has to give the very entry of the table, not an equal copy.
    EXPECT_EQ(findCompanion(c.name), &program);

    // One key is enough: a program that asked for a second would find the input at its end.
    MemoryTerminal terminal({key::kEscape});
    terminal.keepScreensAtKeys(true);
    Console console(terminal);
    program.screen(console);
    // One screen kept means one key read, and makes the index 0 below valid.
    ASSERT_EQ(terminal.screensAtKeys().size(), 1u);
    EXPECT_EQ(terminal.screensAtKeys()[0], c.first);
    EXPECT_EQ(terminal.keysLeft(), 0u);
  }
  // Names match in full and in lower case: neither a missing extension, nor capitals, nor an empty
  // name finds a program.
  EXPECT_EQ(findCompanion("velinf"), nullptr);
  EXPECT_EQ(findCompanion("VELINF.COM"), nullptr);
  EXPECT_EQ(findCompanion(""), nullptr);
}

}  // namespace
}  // namespace veltrane
