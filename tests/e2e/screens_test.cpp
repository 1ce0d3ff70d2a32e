// The program's screens as the terminal shows them, cell for cell against golden pictures, on
// every terminal type of the matrix, each cell in colours of its own where the terminal has
// colours.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/program_support.h"
#include "tests/support/pty_checks.h"

namespace veltrane::e2e {
namespace {

// mlterm's entry as ncurses-term has it, as far as the screens go: 8 colours, and a block in
// its line-drawing set.
constexpr const char* kMltermEntry =
    "mlterm|multi lingual terminal emulator,\n"
    "\tbce, colors#8, pairs#64,\n"
    "\tacsc=00``aaffgghhjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~,\n"
    "\tsetab=\\E[4%p1%dm, setaf=\\E[3%p1%dm, use=xterm,\n";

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
  if (!session->rendition().colours) return;
  // On a light theme too: rows 0-5 whole in their colours, light grey on black where blank, as
  // the clear left them; from the row below them, where the shell's prompt goes, the
  // terminal's own colours.
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const TerminalCell cell = session->cell(row, column);
      if (row < 6) {
        EXPECT_GE(cell.background, 0) << "default colours at " << row << ", " << column;
      } else {
        EXPECT_EQ(cell.background, -1) << "not the terminal's colours at " << row << ", " << column;
      }
    }
  }
  EXPECT_EQ(session->cursor().row, 11);
}

// Whether the cell shows as a cell of one colour: a blank in a bright background, or a bold
// blank in reverse video, which its bright foreground fills.
bool brightCell(const TerminalCell& cell) {
  return cell.glyph == U' ' && (cell.reverse ? cell.bold : cell.background >= 8);
}

// The C locale: each glyph from the line-drawing set where the terminal's acsc maps it, else
// the ASCII stand-in; but a steady block is a cell of its colour in any locale: a blank in it
// where the terminal has the colour as a background, else a blank in reverse video, never '#'.
// screen's and tmux's sets map the block but hand it on to the terminal they run in, which may
// have none (screen then writes a plain 0, tmux a thin bar), and mlterm draws it as a hollow
// box: to them the block never goes out from the line-drawing set. screen's set is selected by
// a shift that needs enacs first: its rule must come as a line, not as the letter q.
TEST(ProgramLocaleTest, CLocaleTakesEachGlyphFromTheLineDrawingSetWhereTheTerminalHasIt) {
  for (const char* term : {"xterm", "xterm-256color", "screen", "tmux-256color", "mlterm"}) {
    SCOPED_TRACE(term);
    TemporaryDirectory directory;
    Launch launch;
    launch.program = VELTRANE_PROGRAM;
    launch.term = term;
    launch.rendition.utf8 = false;
    if (std::string_view(term) == "mlterm") {  // its own entry, as ncurses-term has it
      launch.environment = {"TERMINFO=" + compiledEntry(directory, kMltermEntry)};
    }
    PtySession session(launch);
    ASSERT_TRUE(waitForMenu(session)) << session.report();
    EXPECT_EQ(session.rowText(7).substr(16, 3 * 46), [] {
      std::string rule;
      for (int i = 0; i < 46; ++i) rule += "\u2500";
      return rule;
    }()) << session.report();
    int hashes = 0;
    int colourCells = 0;
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        const TerminalCell cell = session.cell(row, column);
        EXPECT_NE(cell.glyph, U'\u2588') << row << ", " << column;
        // The emulator shows a block from the line-drawing set as the letter it was sent as.
        EXPECT_NE(cell.glyph, U'0')
            << row << ", " << column << ": a block from the line-drawing set";
        if (cell.glyph == U'#') ++hashes;
        if (brightCell(cell)) ++colourCells;
      }
    }
    EXPECT_GT(colourCells, 200) << session.report();
    EXPECT_EQ(hashes, 0) << session.report();
  }
}

// On every terminal of the tests, whatever its colours, no block of the sparkle, the backdrop
// or the map goes out as a glyph, whose font could leave seams between the rows or spill
// pixels into the cells beside it: each is a blank in its colour, or in reverse video. But on
// the Linux console, which shows bold in reverse video dark, a bright block is its glyph in
// bold, which its font draws whole.
TEST(ProgramBlockTest, NoTerminalIsSentABlockGlyph) {
  struct Step {
    const char* where;
    const char* keys;
    const char* shows;
    bool bright;  // the bright blocks of the sparkle and the backdrop, else the map's green
  };
  const Step steps[] = {
      {"the opening sparkle under the menu", "", "Please choose 1 to 6", true},
      {"the backdrop under the quit question", "\r", "DO YOU REALLY WANT TO QUIT", true},
      {"the interlude sparkle under the menu", "n", "Please choose 1 to 6", true},
      {"the map", "6", "Population: 3.3 million", false}};
  struct Case {
    const char* term;
    const char* environment;
    bool brightGlyphs = false;  // bright blocks as bold glyphs
  };
  for (const Case& c : {Case{"xterm-256color", ""}, Case{"rxvt-unicode", ""}, Case{"xterm", ""},
                        Case{"linux", "", true}, Case{"screen", ""}, Case{"vt220", ""},
                        Case{"xterm-256color", "NO_COLOR=1"}}) {
    SCOPED_TRACE(std::string(c.term) + " " + c.environment);
    Launch launch;
    launch.program = VELTRANE_PROGRAM;
    launch.term = c.term;
    if (*c.environment != '\0') launch.environment = {c.environment};
    auto session = std::make_unique<PtySession>(launch);
    ASSERT_TRUE(waitForMenu(*session)) << session->report();
    for (const Step& step : steps) {
      SCOPED_TRACE(step.where);
      session->typeText(step.keys);
      ASSERT_TRUE(session->waitForText(step.shows)) << session->report();
      ASSERT_TRUE(session->waitForQuiet()) << session->report();  // the whole picture
      int colourCells = 0;
      for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
          const TerminalCell cell = session->cell(row, column);
          const bool brightGlyph = cell.glyph == U'\u2588' && cell.bold && !cell.reverse;
          EXPECT_TRUE(cell.glyph != U'\u2588' || (c.brightGlyphs && brightGlyph))
              << row << ", " << column;
          const bool solid = step.bright
                                 ? (c.brightGlyphs ? brightGlyph : brightCell(cell))
                                 : cell.glyph == U' ' && (cell.reverse || cell.background == 2);
          if (solid) ++colourCells;
        }
      }
      EXPECT_GT(colourCells, 100) << session->report();
    }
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
