// The program's screens as the terminal shows them, cell for cell against golden pictures, on
// every terminal type of the matrix, each cell in colours of its own where the terminal has
// colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/program_support.h"
#include "tests/support/pty_checks.h"

namespace veltrane::e2e {
namespace {

TEST_P(ProgramTest, MenuStandsOverTheOpeningSparkle) {
  auto session = startedAtMenu(program());
  EXPECT_TRUE(showsGolden(*session, "menu.txt"));
}

TEST_P(ProgramTest, QuitQuestionStandsOnTheBackdrop) {
  auto session = startedAtMenu(program());
  session->typeText("\r");
  ASSERT_TRUE(waitForQuitQuestion(*session)) << session->report();
  EXPECT_TRUE(showsGolden(*session, "quit.txt"));
}

TEST_P(ProgramTest, QualificationsQuestionScreen) {
  auto session = startedAtMenu(program());
  session->typeText("1\r\r");
  ASSERT_TRUE(session->waitForText("Please enter 1 to 5 above....")) << session->report();
  EXPECT_TRUE(showsGolden(*session, "qualifications.txt"));
}

TEST_P(ProgramTest, ResultsScreenOfEachBand) {
  struct Case {
    const char* name;
    Answers answers;
    const char* golden;
  };
  // Qualifications, work experience, age, funds, further blocks, sponsor, job offer.
  const std::vector<Case> cases = {
      {"nothing answered: 0, unlikely", {}, "results_unlikely.txt"},
      {"12 + 4 + 6: 22, a near miss by 7",
       {"4", "4\r", "4", "\r", "", "\r", "\r"},
       "results_near_miss.txt"},
      {"15 + 10 + 10 + 2: 37, a pass",
       {"5", "10\r", "2", "y", "0\r", "\r", "\r"},
       "results_pass.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = startedAtMenu(program());
    ASSERT_TRUE(answerPointsTest(*session, c.answers));
    EXPECT_TRUE(showsGolden(*session, c.golden));
  }
}

TEST_P(ProgramTest, FarewellStaysOnTheNormalScreenAfterTheEnd) {
  auto session = startedAtMenu(program());
  ASSERT_TRUE(quitFromMenu(*session));
  EXPECT_FALSE(session->alternateScreen());
  EXPECT_TRUE(showsGolden(*session, "farewell.txt"));
}

// The C locale: each glyph from the line-drawing set where the terminal's acsc maps it, else
// the ASCII stand-in. xterm's set has no block, so the sparkle's blocks come as '#' and never as
// the line-drawing '0'. screen's set has the block and is selected by a shift that needs enacs
// first: its rule must come as a line, not as the letter q. (The emulator here has no glyph for
// screen's block, so its blocks are not looked at.)
TEST(ProgramLocaleTest, CLocaleTakesEachGlyphFromTheLineDrawingSetWhereTheTerminalHasIt) {
  struct Case {
    const char* term;
    bool blocksAsHashes;
  };
  for (const Case& c : {Case{"xterm-256color", true}, Case{"screen", false}}) {
    SCOPED_TRACE(c.term);
    Launch launch;
    launch.program = VELTRANE_PROGRAM;
    launch.term = c.term;
    launch.rendition.utf8 = false;
    PtySession session(launch);
    ASSERT_TRUE(waitForMenu(session)) << session.report();
    EXPECT_EQ(session.rowText(7).substr(16, 3 * 46), [] {
      std::string rule;
      for (int i = 0; i < 46; ++i) rule += "\u2500";
      return rule;
    }()) << session.report();
    if (!c.blocksAsHashes) continue;
    int hashes = 0;
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        const char32_t glyph = session.cell(row, column).glyph;
        EXPECT_NE(glyph, U'\u2588') << row << ", " << column;
        EXPECT_NE(glyph, U'0') << row << ", " << column << ": a block sent as the line-drawing 0";
        if (glyph == U'#') ++hashes;
      }
    }
    EXPECT_GT(hashes, 200) << session.report();
  }
}

// NO_COLOR set and not empty: the screens as on a terminal without colours; empty: in colour.
TEST(ProgramNoColourTest, NoColourDrawsAsOnATerminalWithoutColours) {
  struct Case {
    const char* setting;
    bool colours;
  };
  for (const Case& c : {Case{"NO_COLOR=1", false}, Case{"NO_COLOR=", true}}) {
    SCOPED_TRACE(c.setting);
    Launch launch;
    launch.program = VELTRANE_PROGRAM;
    launch.environment = {c.setting};
    launch.rendition.colours = c.colours;
    PtySession session(launch);
    ASSERT_TRUE(waitForMenu(session)) << session.report();
    EXPECT_TRUE(showsGolden(session, "menu.txt"));
    session.typeText("\r");
    ASSERT_TRUE(waitForQuitQuestion(session)) << session.report();
    EXPECT_TRUE(showsGolden(session, "quit.txt"));
  }
}

}  // namespace
}  // namespace veltrane::e2e
