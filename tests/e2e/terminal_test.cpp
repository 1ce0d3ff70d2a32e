// The real terminal on a pseudo-terminal, through the probe program: the cells arrive with
// their glyphs and colours and keys arrive as PC codes. Its ways out are in the one table of
// every program's (exits_test.cpp). Each test runs once with 16 colours (xterm-256color) and once
// with 8 (xterm).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/pty_checks.h"
#include "tests/support/pty_session.h"

namespace veltrane::e2e {

using namespace test_support;  // the pseudo-terminal harness and the test helpers
namespace {

constexpr int kCodesRow = 6;
// PC colour numbers to the terminal's palette (PC 1 blue, ANSI 1 red).
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

class ProbeTest : public ::testing::TestWithParam<std::string> {
 protected:
  Launch probe() const {
    Launch launch;
    launch.program = VELTRANE_PROBE;
    launch.term = GetParam();
    return launch;
  }
  bool sixteenColours() const { return GetParam() == "xterm-256color"; }

  // Starts the probe and waits until its pattern is on the screen.
  static std::unique_ptr<PtySession> started(const Launch& launch) {
    auto session = std::make_unique<PtySession>(launch);
    EXPECT_TRUE(session->waitFor([&] {
      const Cursor cursor = session->cursor();
      return session->rowText(5) == "keys:" && cursor.row == 20 && cursor.column == 0;
    })) << session->report();
    return session;
  }
};

std::string termName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Terminals, ProbeTest, ::testing::Values("xterm-256color", "xterm"),
                         termName);

// The codes row ends with these codes (newest last, separated by blanks).
bool codesEndWith(const PtySession& session, const std::string& codes) {
  const std::string row = session.rowText(kCodesRow);
  return row == codes || row.ends_with(" " + codes);
}

bool waitForCodes(PtySession& session, const std::string& codes) {
  return session.waitFor([&] { return codesEndWith(session, codes); });
}

TEST_P(ProbeTest, PatternArrivesWithItsGlyphsAndColours) {
  auto session = started(probe());
  // The light grey block is a light grey cell: a blank in that background.
  const std::u32string glyphs = U"─ ░▒▓╔═╗│☺♥éßπ°";
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_EQ(session->cell(4, static_cast<int>(i)).glyph, glyphs[i]) << "glyph " << i;
  }
  EXPECT_EQ(session->cell(4, 1).background, 7);
  for (int colour = 0; colour < 16; ++colour) {
    SCOPED_TRACE("colour " + std::to_string(colour));
    // A block is a blank in its colour where the terminal has it as a background: the dark
    // colours always, the bright ones with 16 colours; with 8 a bright block is a bold blank in
    // reverse video, filled by its foreground.
    const int palette = kAnsiColour[static_cast<std::size_t>(colour & 7)] + (colour & 8);
    const TerminalCell block = session->cell(1, colour);
    EXPECT_EQ(block.glyph, U' ');
    if (sixteenColours() || colour < 8) {
      EXPECT_EQ(block.background, palette);
      EXPECT_FALSE(block.reverse);
    } else {
      EXPECT_TRUE(block.reverse && block.bold);
      EXPECT_EQ(block.foreground, palette & 7);
    }
    // With 8 colours, black on black is the terminal's fixed default pair: not compared.
    if (!sixteenColours() && (colour & 7) == 0) continue;
    EXPECT_EQ(session->attribute(0, colour), colour);
    const TerminalCell shown = session->cell(0, colour);
    if (sixteenColours()) {  // the bright colours are palette colours 8-15
      EXPECT_EQ(shown.foreground, kAnsiColour[static_cast<std::size_t>(colour & 7)] + (colour & 8));
      EXPECT_FALSE(shown.bold);
    } else {  // the bright colours become bold
      EXPECT_EQ(shown.foreground, kAnsiColour[static_cast<std::size_t>(colour & 7)]);
      EXPECT_EQ(shown.bold, colour >= 8);
    }
  }
  for (int background = 0; background < 8; ++background) {
    EXPECT_EQ(session->attribute(2, background * 2), background << 4 | 15) << background;
  }
  EXPECT_EQ(session->attribute(3, 0), 132);
  EXPECT_TRUE(session->cell(3, 0).blink);
  EXPECT_EQ(session->attribute(3, 6), 12);
  EXPECT_FALSE(session->cell(3, 6).blink);
  EXPECT_TRUE(session->alternateScreen());
  const Cursor cursor = session->cursor();
  EXPECT_EQ(cursor.row, 20);
  EXPECT_EQ(cursor.column, 0);
  EXPECT_TRUE(cursor.visible);
}

TEST_P(ProbeTest, CursorHidesAndShows) {
  auto session = started(probe());
  session->typeText("c");
  EXPECT_TRUE(session->waitFor([&] { return !session->cursor().visible; })) << session->report();
  session->typeText("C");
  EXPECT_TRUE(session->waitFor([&] { return session->cursor().visible; })) << session->report();
}

TEST_P(ProbeTest, KeysArriveAsPcCodes) {
  struct Case {
    const char* name;
    std::function<void(PtySession&)> press;
    std::string codes;
  };
  const std::vector<Case> cases = {
      {"F1", [](PtySession& s) { s.typeFunctionKey(1); }, "0 59"},
      {"F12", [](PtySession& s) { s.typeFunctionKey(12); }, "0 134"},
      {"Up", [](PtySession& s) { s.typeKey(VTERM_KEY_UP); }, "0 72"},
      {"Up as sent without keypad mode", [](PtySession& s) { s.sendBytes("\x1b[A"); }, "0 72"},
      {"Delete", [](PtySession& s) { s.typeKey(VTERM_KEY_DEL); }, "0 83"},
      {"Home", [](PtySession& s) { s.typeKey(VTERM_KEY_HOME); }, "0 71"},
      {"Enter", [](PtySession& s) { s.typeKey(VTERM_KEY_ENTER); }, "13"},
      {"Tab", [](PtySession& s) { s.typeKey(VTERM_KEY_TAB); }, "9"},
      {"Backspace", [](PtySession& s) { s.typeKey(VTERM_KEY_BACKSPACE); }, "8"},
      {"Ctrl-H", [](PtySession& s) { s.sendBytes("\b"); }, "8"},
      {"Ctrl-Z", [](PtySession& s) { s.typeControl('z'); }, "-1"},
      {"e acute", [](PtySession& s) { s.typeText("é"); }, "130"},
      {"sharp s", [](PtySession& s) { s.typeText("ß"); }, "225"},
      {"a character code page 437 lacks", [](PtySession& s) { s.typeText("€x"); }, "120"},
  };
  auto session = started(probe());
  EXPECT_TRUE(session->applicationCursorKeys()) << "the program sets the keypad mode";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->typeText("m");  // a marker, so that each case reads only its own codes
    ASSERT_TRUE(waitForCodes(*session, "109")) << session->report();
    c.press(*session);
    EXPECT_TRUE(waitForCodes(*session, "109 " + c.codes)) << session->report();
  }
}

// Keys typed while a child has the terminal in its normal modes are echoed by the terminal
// itself. Once the terminal is taken back, the one picture it paints covers their echo, and the
// keys typed ahead are the program's next keys.
TEST_P(ProbeTest, EchoOfKeysTypedDuringAHandOverIsPaintedOverAndTheKeysKept) {
  auto session = started(probe());
  session->typeText("h");
  ASSERT_TRUE(session->waitFor([&] { return session->rowText(5).empty(); })) << session->report();
  session->typeText("STRAY");
  ASSERT_TRUE(session->waitForText("STRAY")) << "not echoed\n" << session->report();
  const std::size_t before = session->bytesReceived();
  session->typeText("\r");  // the line ends: the terminal is taken back
  ASSERT_TRUE(waitForCodes(*session, "104 83 84 82 65 89 10")) << session->report();
  EXPECT_TRUE(session->waitFor([&] {
    return !session->contains("STRAY") && session->rowText(5) == "keys:";
  })) << session->report();
  // Once: the picture and the echoes of the six keys, not every cell a second time.
  EXPECT_TRUE(session->waitForQuiet()) << session->report();
  EXPECT_LT(session->bytesReceived() - before, 900u) << session->report();
  session->typeText("q");
  EXPECT_TRUE(session->waitForExit());
}

TEST_P(ProbeTest, LoneEscapeArrivesWithinTheDelayAndKeepsTheNextKey) {
  auto session = started(probe());
  const auto pressed = std::chrono::steady_clock::now();
  session->typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(waitForCodes(*session, "27")) << session->report();
  // The program's delay is 50 ms; a terminal library's default of a second must not show.
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, Milliseconds(900));
  session->typeText("x");
  EXPECT_TRUE(waitForCodes(*session, "27 120")) << session->report();
}

TEST_P(ProbeTest, SequenceSplitAcrossTwoReadsIsOneKey) {
  Launch launch = probe();
  launch.environment = {"ESCDELAY=2000"};  // room for the second half on a busy machine
  auto session = started(launch);
  session->typeText("m");
  ASSERT_TRUE(waitForCodes(*session, "109")) << session->report();
  const long switches = session->processState().voluntarySwitches;
  session->sendBytes("\x1b[");
  // Read, and asleep again waiting for the rest: the bytes may reach the terminal's input
  // queue later than they were sent, so an empty queue alone does not tell.
  ASSERT_TRUE(session->waitFor([&] {
    const ProcessState state = session->processState();
    return session->unreadInput() == 0 && state.voluntarySwitches > switches && state.state == 'S';
  }));
  session->sendBytes("A");
  EXPECT_TRUE(waitForCodes(*session, "109 0 72")) << session->report();
}

TEST_P(ProbeTest, CtrlZIsAKeyAndDoesNotStopTheProgram) {
  auto session = started(probe());
  EXPECT_EQ(session->modes().c_cc[VSUSP], _POSIX_VDISABLE);
  session->typeControl('z');
  ASSERT_TRUE(waitForCodes(*session, "-1")) << session->report();
  EXPECT_NE(session->processState().state, 'T');
  session->typeText("x");
  EXPECT_TRUE(waitForCodes(*session, "-1 120")) << session->report();
}

TEST_P(ProbeTest, EveryBackspaceEditsATypedNumber) {
  struct Case {
    const char* name;
    std::function<void(PtySession&)> erase;
    std::string digits;  // the last digit typed is erased and replaced by 9
    std::string number;
  };
  const std::vector<Case> cases = {
      {"the terminal's own key", [](PtySession& s) { s.typeKey(VTERM_KEY_BACKSPACE); }, "12", "19"},
      {"DEL", [](PtySession& s) { s.sendBytes("\x7f"); }, "34", "39"},
      {"Ctrl-H", [](PtySession& s) { s.sendBytes("\b"); }, "56", "59"},
  };
  auto session = started(probe());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->typeText("#");
    ASSERT_TRUE(session->waitForRow(8, "number?")) << session->report();
    session->typeText(c.digits);
    ASSERT_TRUE(session->waitForRow(8, "number? " + c.digits)) << session->report();
    c.erase(*session);
    session->typeText("9\r");
    EXPECT_TRUE(session->waitFor([&] { return session->rowText(9) == "number " + c.number; }))
        << session->report();
    EXPECT_EQ(session->rowText(8), "number? " + c.number);
  }
}

TEST_P(ProbeTest, NormalEndLeavesItsLastRowsOnTheNormalScreen) {
  auto session = started(probe());
  session->typeText("q");
  ASSERT_TRUE(session->waitForExit()) << session->report();
  ASSERT_TRUE(session->waitFor([&] {
    return session->rowText(0) == "probe done" && session->cursor().row == 1;
  })) << session->report();
  for (int column = 0; column < 10; ++column) {
    if (column != 5) {
      EXPECT_EQ(session->attribute(0, column), 14) << column;
    }
  }
  EXPECT_EQ(session->cursor().row, 1);
  EXPECT_EQ(session->cursor().column, 0);
  for (int row = 1; row < 25; ++row) EXPECT_EQ(session->rowText(row), "") << row;
}

TEST_P(ProbeTest, EndOfInputEndsWithOneLineAndStatusOne) {
  for (const bool fromPipe : {false, true}) {
    SCOPED_TRACE(fromPipe ? "a pipe that ends" : "/dev/null");
    Launch launch = probe();
    launch.input = fromPipe ? Launch::Input::kPipe : Launch::Input::kNull;
    PtySession session(launch);
    if (fromPipe) {  // keys from a stream are read as bytes
      session.writeInput("ab");
      ASSERT_TRUE(waitForCodes(session, "97 98")) << session.report();
      session.closeInput();
    }
    const std::optional<ExitStatus> status = session.waitForExit();
    ASSERT_TRUE(status) << session.report();
    EXPECT_TRUE(status->exitedWith(1)) << describe(*status);
    EXPECT_EQ(session.errorOutput(), "terminal_probe: end of input\n");
    EXPECT_TRUE(terminalRestored(session));
  }
}

TEST_P(ProbeTest, ClosedTerminalEndsTheProgramAtOnceWithoutSpinning) {
  auto session = started(probe());
  const auto closed = std::chrono::steady_clock::now();
  session->closeTerminal();
  const std::optional<ExitStatus> status = session->waitForExit(Milliseconds(1000));
  ASSERT_TRUE(status) << "still running a second after its terminal went away";
  EXPECT_LT(std::chrono::steady_clock::now() - closed, Milliseconds(1000));
  EXPECT_LT(status->cpuSeconds, 0.5) << describe(*status);
}

TEST_P(ProbeTest, SmallWindowShowsTheNoticeDropsItsKeysAndRepaintsInFull) {
  auto session = started(probe());
  session->typeText("a");
  ASSERT_TRUE(waitForCodes(*session, "97")) << session->report();
  std::vector<TerminalCell> before;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) before.push_back(session->cell(row, column));
  }
  const std::string before4 = session->rowText(4);

  session->resize(20, 60);
  ASSERT_TRUE(session->waitFor([&] {
    return session->rowText(0) == "Please make this window at least 80x25." &&
           session->rowText(1) == "Or press Ctrl-C to leave." && session->rowText(4).empty();
  })) << session->report();
  // Asleep, and not woken by the key: it is left unread while the notice shows.
  ASSERT_TRUE(session->waitFor([&] { return session->processState().state == 'S'; }));
  const long switches = session->processState().voluntarySwitches;
  session->typeText("x");
  ASSERT_TRUE(session->waitFor([&] { return session->unreadInput() == 1; }));
  const ProcessState state = session->processState();
  EXPECT_EQ(state.state, 'S');
  EXPECT_EQ(state.voluntarySwitches, switches) << "the program woke up for the key";

  // Grown back: the key typed at the notice is dropped, and the next one is the next key.
  session->resize(25, 80);
  ASSERT_TRUE(session->waitFor([&] { return session->rowText(4) == before4; }))
      << session->report();
  EXPECT_EQ(session->unreadInput(), 0);
  session->typeText("z");
  ASSERT_TRUE(session->waitFor([&] {
    return codesEndWith(*session, "97 122") && session->rowText(20) == "z";
  })) << session->report();
  for (int row = 0; row < 25; ++row) {
    if (row == kCodesRow || row == 20) continue;  // the key's code and its echo
    for (int column = 0; column < 80; ++column) {
      const TerminalCell& was = before[static_cast<std::size_t>(row * 80 + column)];
      const TerminalCell now = session->cell(row, column);
      EXPECT_TRUE(was.glyph == now.glyph && pcAttribute(was) == pcAttribute(now))
          << "cell (" << row << ", " << column << ") not repainted\n"
          << session->report();
    }
  }
}

TEST(ProbeBadTerminalTest, UnusableTerminalGivesOneLineAndStatusOne) {
  struct Case {
    const char* name;
    std::optional<std::string> term;
    std::string mentions;
  };
  const std::vector<Case> cases = {
      {"unknown type", "bogus", "bogus"},
      {"TERM unset", std::nullopt, "TERM"},
      {"empty TERM", "", "TERM"},
      {"no cursor addressing", "dumb", "dumb"},
      // Shown safely: each control or non-ASCII byte as '?', so that none reaches the terminal.
      {"control characters in TERM", "vt\x1b[2J\n\a\xc3\xa9",
       "'vt?[2J" + std::string(4, '?') + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch;
    launch.program = VELTRANE_PROBE;
    launch.term = c.term;
    PtySession session(launch);
    const std::optional<ExitStatus> status = session.waitForExit();
    ASSERT_TRUE(status) << session.report();
    EXPECT_TRUE(status->exitedWith(1)) << describe(*status);
    const std::string& error = session.errorOutput();
    EXPECT_TRUE(error.starts_with("veltrane: ") && error.ends_with("\n") &&
                error.find('\n') == error.size() - 1)
        << "not one line: " << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    EXPECT_EQ(session.bytesReceived(), 0u) << "something was drawn: " << session.report();
    EXPECT_TRUE(terminalRestored(session));
  }
}

}  // namespace
}  // namespace veltrane::e2e
