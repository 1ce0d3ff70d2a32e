// Keys and window sizes at the program's own screens: a key of two codes, Backspace in a typed
// answer, a window too small for the screen; and a stop, after which the program takes its
// terminal back.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/program_support.h"
#include "tests/support/picture.h"
#include "tests/support/pty_checks.h"

namespace veltrane::e2e {
namespace {

// The current score shown on the age screen: what the work-experience answer gave.
bool ageScreenShowsScore(PtySession& session, int score) {
  return session.waitFor([&] {
    return session.contains("Please enter 1 to 6 above....") &&
           session.rowText(0) ==
               "Current score: " + std::to_string(score) + "   (29 is magic number)";
  });
}

// The first row that shows the text, or -1.
int rowOf(const PtySession& session, std::string_view text) {
  for (int row = 0; row < session.rows(); ++row) {
    if (session.rowText(row).find(text) != std::string::npos) return row;
  }
  return -1;
}

TEST_P(ProgramTest, F1AtTheMenuOpensTheQuitQuestionAndItsSecondCodeAnswersIt) {
  auto session = startedAtMenu(program());
  // Without colours the quit question, the interlude and the menu again can come in fewer
  // bytes than one read: looked at in small reads, the quit question is seen.
  session->setReadSize(256);
  session->typeFunctionKey(1);  // 0 opens the quit question, 59 answers it: not y, so the menu
  ASSERT_TRUE(session->waitFor([&] { return !atMenu(*session); })) << session->report();
  EXPECT_TRUE(waitForMenu(*session)) << session->report();
  EXPECT_TRUE(session->running());
}

TEST_P(ProgramTest, BackspaceEditsTheTypedAnswer) {
  struct Case {
    const char* name;
    std::function<void(PtySession&)> erase;
  };
  const std::vector<Case> cases = {
      {"the terminal's own key", [](PtySession& s) { s.typeKey(VTERM_KEY_BACKSPACE); }},
      {"DEL", [](PtySession& s) { s.sendBytes("\x7f"); }},
      {"Ctrl-H", [](PtySession& s) { s.sendBytes("\b"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = startedAtMenu(program());
    session->typeText("1\r\r\r");
    ASSERT_TRUE(session->waitForText("Please enter 1 to 10 above....")) << session->report();
    session->typeText("19");
    ASSERT_TRUE(session->waitForRow(24, "above....19")) << session->report();
    c.erase(*session);
    ASSERT_TRUE(session->waitFor([&] { return session->rowText(24).ends_with("above....1"); }))
        << session->report();
    session->typeText("0\r");
    EXPECT_TRUE(ageScreenShowsScore(*session, 10)) << session->report();
  }
}

// Shrinks the window below 80x25 and waits for the notice, with the program asleep.
::testing::AssertionResult showsSmallWindowNotice(PtySession& session) {
  session.resize(20, 60);
  if (!session.waitFor([&] {
        return session.rowText(0) == "Please make this window at least 80x25." &&
               session.rowText(1) == "Or press Ctrl-C to leave." && session.rowText(15).empty() &&
               session.processState().state == 'S';
      })) {
    return ::testing::AssertionFailure() << "no notice\n" << session.report();
  }
  // Its text in light grey on black said as such, where the terminal has colours.
  for (int row = 0; row < 2 && session.rendition().colours; ++row) {
    for (int column = 0; column < static_cast<int>(session.rowText(row).size()); ++column) {
      const TerminalCell cell = session.cell(row, column);
      if (cell.foreground != 7 || cell.background != 0) {
        return ::testing::AssertionFailure()
               << "notice cell (" << row << ", " << column << ") not light grey on black\n"
               << session.report();
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The row of the screen where the quit question asks.
constexpr int kQuitQuestionRow = 9;

TEST_P(ProgramTest, KeysTypedAtTheSmallWindowNoticeAreDropped) {
  auto session = startedAtMenu(program());
  ASSERT_TRUE(showsSmallWindowNotice(*session));
  const long switches = session->processState().voluntarySwitches;
  session->typeText("\r");  // at the menu: the quit question, and y would end the program
  session->typeText("y");
  ASSERT_TRUE(session->waitFor([&] { return session->unreadInput() == 2; }));
  // A program woken by the keys would run and go back to sleep: give it the time to.
  EXPECT_FALSE(session->waitFor(
      [&] {
        const ProcessState state = session->processState();
        return state.voluntarySwitches != switches || state.state != 'S';
      },
      Milliseconds(300)))
      << "woken by the keys";

  // Grown back: the menu comes whole, and stays, with the keys gone. Every state the screen
  // passes through is looked at, so that a quit question on the way would show: its row at each
  // byte, the whole screen only once the menu's prompt is there.
  const std::string menu = shownAs(goldenPicture("menu.txt"), session->rendition());
  session->setReadSize(1);
  session->resize(25, 80);
  bool quitQuestionShown = false;
  ASSERT_TRUE(session->waitFor([&] {
    quitQuestionShown =
        quitQuestionShown ||
        session->rowText(kQuitQuestionRow).find("DO YOU REALLY WANT TO QUIT") != std::string::npos;
    return atMenu(*session) && session->picture() == menu;
  })) << "the menu was not repainted in full\n"
      << session->report();
  EXPECT_FALSE(quitQuestionShown) << "a key typed at the notice was read";
  session->setReadSize(4096);
  EXPECT_FALSE(session->waitFor([&] { return !atMenu(*session); }, Milliseconds(500)))
      << session->report();
  EXPECT_EQ(session->unreadInput(), 0);
  EXPECT_TRUE(session->running());
  EXPECT_TRUE(quitFromMenu(*session));
}

TEST_P(ProgramTest, CtrlCAtTheSmallWindowNoticeLeavesNoTypedByteForTheShell) {
  auto session = startedAtMenu(program());
  ASSERT_TRUE(showsSmallWindowNotice(*session));
  session->typeText("q\r");
  ASSERT_TRUE(session->waitFor([&] { return session->unreadInput() == 2; }));
  session->typeControl('c');
  const std::optional<ExitStatus> status = session->waitForExit();
  ASSERT_TRUE(status) << session->report();
  EXPECT_TRUE(status->killedBy(SIGINT)) << describe(*status);
  EXPECT_EQ(session->unreadInput(), 0) << "typed bytes left for the next reader";
  EXPECT_TRUE(terminalRestored(*session));
}

// Stopped from outside at the menu, or with a companion as job control stops a job, the
// program's terminal goes to the shell meanwhile, which sets its own modes and writes its
// lines; continued, the program (and the companion) set their modes again and paint every
// cell. A stop signal (kill -TSTP) is asked for: the terminal is given back as it was found
// before the stop, so the shell gets it in its own modes and on its normal screen. SIGSTOP
// cannot be caught: the terminal is only taken again after it. (A stop signal is sent to a job
// of a shell with job control: one sent to a program that leads its session is dropped by the
// system.)
TEST_P(ProgramTest, AfterAStopAndContinueTheModesAndEveryCellComeBack) {
  struct Case {
    const char* name;
    const char* key;    // typed at the menu first; empty: none
    const char* shows;  // then on the screen
    std::function<void(PtySession&)> stop;
    bool asked;  // a stop signal the program sees, rather than SIGSTOP
  };
  const std::vector<Case> cases = {
      {"kill -STOP at the menu", "", "Please choose 1 to 6 above",
       [](PtySession& s) { s.sendSignal(SIGSTOP); }, false},
      {"the whole job stopped while a companion runs", "2", " Page 1 of ",
       [](PtySession& s) { s.sendSignalToGroup(SIGSTOP); }, false},
      {"kill -TSTP at the menu", "", "Please choose 1 to 6 above",
       [](PtySession& s) { s.sendSignal(SIGTSTP); }, true},
      {"kill -TSTP to the job at the menu", "", "Please choose 1 to 6 above",
       [](PtySession& s) { s.sendSignalToGroup(SIGTSTP); }, true},
      {"kill -TSTP to the job while a companion runs", "2", " Page 1 of ",
       [](PtySession& s) { s.sendSignalToGroup(SIGTSTP); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch = program();
    launch.asJob = c.asked;
    auto session = startedAtMenu(launch);
    session->typeText(c.key);
    ASSERT_TRUE(session->waitForText(c.shows)) << session->report();
    ASSERT_TRUE(session->waitForQuiet()) << "the screen never settled\n" << session->report();
    const std::string picture = session->picture();
    const termios modes = session->modes();
    c.stop(*session);
    ASSERT_TRUE(session->waitFor([&] { return session->groupStopped(); })) << session->report();
    if (c.asked) {
      EXPECT_TRUE(terminalRestored(*session)) << "while stopped";
    }
    session->setModes(session->initialModes());
    session->writeAsAnotherProgram("\r\n[1]+  Stopped                 veltrane\r\n$ ");
    ASSERT_TRUE(session->waitForText("Stopped")) << session->report();
    session->sendSignalToGroup(SIGCONT);
    EXPECT_TRUE(session->waitFor([&] { return session->picture() == picture; }))
        << "expected:\n"
        << picture << "shown:\n"
        << session->picture();
    const termios now = session->modes();
    EXPECT_EQ(now.c_lflag, modes.c_lflag) << "the program's modes not set again";
    EXPECT_EQ(now.c_iflag, modes.c_iflag);
    if (*c.key != '\0') {
      session->typeKey(VTERM_KEY_ESCAPE);
      EXPECT_TRUE(menuBackIntact(*session));
    }
    if (c.asked) {
      // The shell's lines went to its normal screen, and the farewell comes below them there
      // (where the terminal has an alternate screen; without, on a cleared screen).
      session->typeText("\r");
      ASSERT_TRUE(waitForQuitQuestion(*session)) << session->report();
      session->typeText("y");
      const std::optional<ExitStatus> status = session->waitForExit();
      ASSERT_TRUE(status && status->exitedWith(0)) << session->report();
      EXPECT_TRUE(session->waitForText("Thanks for using V3.0 of the Veltrane"))
          << session->report();
      EXPECT_GT(rowOf(*session, "Thanks for using"), rowOf(*session, "Stopped"));
    } else {
      EXPECT_TRUE(quitFromMenu(*session));
    }
    EXPECT_TRUE(terminalRestored(*session));
  }
}

}  // namespace
}  // namespace veltrane::e2e

namespace veltrane::e2e {
namespace {

// A flood of typed bytes as a cat walking over the keyboard or a paste gone wrong types them:
// random bytes with fragments of escape sequences and Ctrl-S and Ctrl-Q among them, a megabyte
// in all, the same for the same seed. None of it ends the program or leaves its own screens:
// no y or Y (the quit question's yes), no Ctrl-C or Ctrl-\, and no key of a companion program
// (2 to 6, or the keypad's, ESC O r to v), where Ctrl-C ends only the companion.
std::string keyFlood(unsigned seed) {
  constexpr std::size_t kSize = 1 << 20;
  constexpr std::string_view kNever = "23456rstuvyY\x03\x1c";
  const std::vector<std::string> fragments = {
      "\x1b",     "\x1b[",  "\x1bO",   "\x1b[1", "\x1b[1;", "\x1b[[",   "\x1b[17",
      "\x1b[1;9", "\x1b[9", "\x1b[0;", "\x13",   "\x11",    "\x13\x13", "\x11\x13",
  };
  std::mt19937 random(seed);
  std::string flood;
  flood.reserve(kSize + 16);
  while (flood.size() < kSize) {
    if (random() % 8 == 0) {
      flood += fragments[random() % fragments.size()];
      continue;
    }
    const char byte = static_cast<char>(random() % 256);
    if (kNever.find(byte) == std::string_view::npos) flood += byte;
  }
  return flood;
}

// After a flood of keys, and once the program has read them all, Ctrl-C ends it within a
// second, wherever the flood left it, with the terminal put back.
TEST(ProgramFloodTest, CtrlCAfterAFloodOfKeysEndsTheProgramWithinASecond) {
  for (const unsigned seed : {1u, 2u, 3u, 5u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TemporaryDirectory directory;
    Launch launch;
    launch.program = VELTRANE_PROGRAM;
    launch.directory = directory.path();  // where the reports printed meanwhile land
    PtySession session(launch);
    ASSERT_TRUE(waitForMenu(session)) << session.report();
    session.sendBytes(keyFlood(seed));
    ASSERT_TRUE(session.waitFor([&] { return session.unreadInput() == 0; }, Milliseconds(30000)))
        << "the flood was not read: " << session.unreadInput() << " bytes left\n"
        << session.report();
    session.waitForQuiet();
    ASSERT_TRUE(session.running()) << session.report();
    const auto typed = std::chrono::steady_clock::now();
    session.typeControl('c');
    const std::optional<ExitStatus> status = session.waitForExit(Milliseconds(1000));
    ASSERT_TRUE(status) << "still running a second after Ctrl-C\n"
                        << session.report() << "modes: lflag " << std::hex
                        << session.modes().c_lflag << " iflag " << session.modes().c_iflag;
    EXPECT_LT(std::chrono::steady_clock::now() - typed, Milliseconds(1000));
    EXPECT_TRUE(status->killedBy(SIGINT)) << describe(*status);
    EXPECT_TRUE(terminalRestored(session));
  }
}

}  // namespace
}  // namespace veltrane::e2e
