#include "web/in_process.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "assessment/scores.h"
#include "companions/programs.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/memory_terminal.h"
#include "shell/menu.h"
#include "tests/support/stand_in_host.h"
#include "tests/support/text.h"

namespace veltrane {
namespace {

using test_support::rowText;

// What the program shows first when it runs as a program of its own.
Screen firstScreenOf(const CompanionProgram& program) {
  // One Escape is enough to leave a companion; the screen kept when it was read is the first one.
  MemoryTerminal terminal({key::kEscape});
  terminal.keepScreensAtKeys(true);
  Console console(terminal);
  program.screen(console);
  return terminal.screensAtKeys().at(0);
}

TEST(CompanionInProcess, EachMenuItemRunsItsCompanionOnAFreshConsoleAndComesBack) {
  const auto programs = companionPrograms();
  for (std::size_t item = 0; item < programs.size(); ++item) {
    const CompanionProgram& program = programs[item];
    SCOPED_TRACE(program.name);
    // In order: the menu item ('2' for the first program), Escape to leave the companion, Enter to
    // quit the menu, and y to confirm. This needs companionPrograms to be in menu order.
    MemoryTerminal terminal({'2' + static_cast<int>(item), key::kEscape, key::kEnter, 'y'});
    terminal.keepScreensAtKeys(true);
    Console console(terminal);
    AssessmentScores scores;
    test_support::StandInHost host(terminal);
    host.child = [&](Console&, const char* path, const char* tail) {
      return runCompanionInProcess(terminal, path, tail);
    };
    EXPECT_EQ(runMainMenu(console, scores, host), 0);

    EXPECT_EQ(host.children,
              std::vector<std::string>{"\\command.com /c" + std::string(program.name)});
    // One screen for each key: menu, companion, menu again, quit question.
    ASSERT_EQ(terminal.screensAtKeys().size(), 4u);
    EXPECT_EQ(terminal.screensAtKeys()[1], firstScreenOf(program));
    EXPECT_NE(rowText(terminal.screensAtKeys()[2], 15).find("Please choose 1 to 6"),
              std::string::npos)
        << "the menu is back after the companion";
    EXPECT_EQ(terminal.keysLeft(), 0u);
  }
}

// A wrong interpreter, a missing /c, an unknown name and a name in capitals are all refused. The
// Escape left unread shows that no companion asked for a key.
TEST(CompanionInProcess, LineThatNamesNoCompanionStartsNothing) {
  const struct {
    const char* path;
    const char* tail;
  } cases[] = {
      {"\\command.com", "/cnothing.com"}, {"\\command.com", "/cVELINF.COM"},
      {"\\command.com", "velinf.com"},    {"\\command.com", ""},
      {"\\other.com", "/cvelinf.com"},
  };
  for (const auto& [path, tail] : cases) {
    MemoryTerminal terminal({key::kEscape});
    EXPECT_EQ(runCompanionInProcess(terminal, path, tail), -1) << path << " " << tail;
    EXPECT_EQ(terminal.keysLeft(), 1u);
  }
}

}  // namespace
}  // namespace veltrane
