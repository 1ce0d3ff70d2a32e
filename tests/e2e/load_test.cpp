// The program under load: a hundred actions in a row without growing, and half a minute of
// random bytes typed at it without harm. Both run once, with 16 colours: the colours play no
// part in either.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/program_support.h"
#include "tests/support/pty_checks.h"
#include "tests/support/sanitizers.h"

namespace veltrane::e2e {
namespace {

class ProgramLoadTest : public ProgramTest {};

INSTANTIATE_TEST_SUITE_P(Terminals, ProgramLoadTest, ::testing::Values(terminalTypes()[0]),
                         termName);

// One action from the menu and back to it.
using Action = std::function<::testing::AssertionResult(PtySession&)>;

::testing::AssertionResult pointsTestRun(PtySession& session) {
  if (auto answered = answerPointsTest(session, {}); !answered) return answered;
  session.typeText("\r");
  return waitForMenu(session) ? ::testing::AssertionSuccess()
                              : ::testing::AssertionFailure() << session.report();
}

::testing::AssertionResult refusedQuitQuestion(PtySession& session) {
  session.typeText("\r");
  if (!waitForQuitQuestion(session)) return ::testing::AssertionFailure() << session.report();
  session.typeText("n");
  return waitForMenu(session) ? ::testing::AssertionSuccess()
                              : ::testing::AssertionFailure() << session.report();
}

::testing::AssertionResult childProgram(PtySession& session) {
  session.typeText("2");
  if (!session.waitFor([&] { return !atMenu(session) && session.contains(" Page 1 of "); })) {
    return ::testing::AssertionFailure() << session.report();
  }
  session.typeKey(VTERM_KEY_ESCAPE);
  return waitForMenu(session) ? ::testing::AssertionSuccess()
                              : ::testing::AssertionFailure() << session.report();
}

TEST_P(ProgramLoadTest, HundredActionsLeaveTheResidentMemoryAsAfterTheFirst) {
  const std::vector<Action> round = {pointsTestRun, refusedQuitQuestion, childProgram};
  auto session = startedAtMenu(program());
  // The first round touches every path once; its memory is the measure for the rest.
  for (const Action& action : round) ASSERT_TRUE(action(*session));
  const long first = session->processState().residentPages;
  for (int done = 3; done < 102; done += 3) {
    for (const Action& action : round) ASSERT_TRUE(action(*session)) << "after " << done;
  }
  const long last = session->processState().residentPages;
#if defined(VELTRANE_ADDRESS_SANITIZER)
  // The sanitizer's quarantine holds freed memory back on purpose: memory is measured in the
  // plain build.
  (void)first;
  (void)last;
#else
  EXPECT_LE(std::abs(last - first), 1)
      << "resident pages after the first round " << first << ", after 102 actions " << last;
#endif
  EXPECT_TRUE(menuBackIntact(*session));
  EXPECT_TRUE(quitFromMenu(*session));
}

// Random bytes, but none of the keys that end the program by design (y and Y at the quit
// question, Ctrl-C and Ctrl-\), and no Ctrl-S, which stops the terminal's output until Ctrl-Q.
// Ctrl-Z stays in: while a child program runs in the terminal's normal mode it is the suspend
// key, and the program must leave the terminal to the child all the same.
std::string randomBytes(std::mt19937& generator, std::size_t count) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes;
  while (bytes.size() < count) {
    const char value = static_cast<char>(byte(generator));
    if (std::string_view("yY\x03\x1c\x13").find(value) == std::string_view::npos) {
      bytes += value;
    }
  }
  return bytes;
}

// At the quit question with every typed byte read and the program asleep.
bool idleAtQuitQuestion(PtySession& session) {
  return atQuitQuestion(session) && session.unreadInput() == 0 &&
         session.processState().state == 'S';
}

// Idle, and nothing new on the screen for longer than the escape delay: a sequence begun by
// the last random bytes ends with that delay.
bool settledAtQuitQuestion(PtySession& session) {
  if (!idleAtQuitQuestion(session)) return false;
  const std::size_t received = session.bytesReceived();
  session.waitFor([&] { return session.bytesReceived() != received; }, Milliseconds(500));
  return session.bytesReceived() == received && idleAtQuitQuestion(session);
}

// Escape and Enter in turn leave every screen of the program and of its children; at the menu
// either opens the quit question.
bool reachQuitQuestion(PtySession& session) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (settledAtQuitQuestion(session)) return true;
    if (!atQuitQuestion(session)) {  // else the bytes still queued come first
      if (attempt % 2 == 0) {
        session.typeKey(VTERM_KEY_ESCAPE);
      } else {
        session.typeText("\r");
      }
    }
    session.waitFor([&] { return idleAtQuitQuestion(session); }, Milliseconds(300));
  }
  return false;
}

TEST_P(ProgramLoadTest, RandomBytesForHalfAMinuteLeaveTheProgramWhole) {
  const char* setting = std::getenv("VELTRANE_RANDOM_SECONDS");
  const int seconds = setting != nullptr ? std::atoi(setting) : 30;
  Launch launch = program();
  launch.environment = {"VELTRANE_PRINTER=" + directory_.file("random.prn")};
  auto session = startedAtMenu(launch);
  std::mt19937 generator(1);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::size_t typed = 0;
  while (std::chrono::steady_clock::now() < end && session->running()) {
    // As fast as the program takes them, without a backlog that would outlast the half minute.
    if (!session->waitFor([&] { return session->unreadInput() < 64; }, Milliseconds(500))) {
      continue;
    }
    session->sendBytes(randomBytes(generator, 16));
    typed += 16;
  }
  ASSERT_TRUE(session->running()) << "ended after " << typed << " random bytes\n"
                                  << session->report();
  ASSERT_TRUE(reachQuitQuestion(*session)) << "after " << typed << " random bytes\n"
                                           << session->report();
  EXPECT_TRUE(showsGolden(*session, "quit.txt"));
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      // The backdrop's blocks are blanks in their bright colour, which no PC background is.
      const TerminalCell cell = session->cell(row, column);
      if (cell.glyph == U' ' && cell.background >= 8) continue;
      EXPECT_EQ(session->attribute(row, column) & 0x70, 0) << "(" << row << ", " << column << ")";
    }
  }
  session->typeText("y");
  const std::optional<ExitStatus> status = session->waitForExit();
  ASSERT_TRUE(status) << session->report();
  EXPECT_TRUE(status->exitedWith(0)) << describe(*status);
  // Where the farewell stands depends on what the terminal echoed while children ran.
  EXPECT_TRUE(session->waitForText("Thanks for using V3.0 of the Veltrane")) << session->report();
  EXPECT_TRUE(terminalRestored(*session));
}

}  // namespace
}  // namespace veltrane::e2e
