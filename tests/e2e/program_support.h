// The program under test on its pseudo-terminal, and the ways through its screens.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/pty_session.h"

namespace veltrane::e2e {

using namespace test_support;  // the pseudo-terminal harness and the test helpers

// The menu is up and waits for its key; the quit question likewise.
bool atMenu(const PtySession& session);
bool atQuitQuestion(const PtySession& session);
bool waitForMenu(PtySession& session);
bool waitForQuitQuestion(PtySession& session);

// Waits for the menu after an action: its panel cell for cell as at the start, and around it
// only the blocks of the interlude sparkle (light blue, light green) and blanks, so that
// nothing of the screen before survives.
::testing::AssertionResult menuBackIntact(PtySession& session);

// The answers of one run of the points test, as typed ("\r" is Enter).
struct Answers {
  std::string qualification = "\r";
  std::string experience = "\r";  // a line, with its Enter
  std::string age = "\r";
  std::string funds = "\r";
  std::string blocks;  // a line, only after y at the funds question
  std::string sponsor = "\r";
  std::string jobOffer = "\r";
};

// From the menu: key 1, both introduction pages and every question, each typed once its screen
// shows, up to the results screen with its prompt.
::testing::AssertionResult answerPointsTest(PtySession& session, const Answers& answers);

// The process id a stand-in wrote into the file (on a line of its own), once the file is there
// whole; -1 when it did not come before the deadline.
pid_t waitForPidFile(PtySession& session, const std::string& file);
// Whether no process of that process group is left, waiting up to two seconds for the last to
// go (one killed just now, or one handed to init and collected by it).
::testing::AssertionResult processGroupGone(PtySession& session, pid_t group);
// The state the kernel gives that process: R running, S sleeping, T stopped, Z ended and not
// yet collected; '?' when there is no such process.
char processStateOf(pid_t pid);
// Compiles a terminfo source into a directory of its own under directory, for TERMINFO.
std::string compiledEntry(const TemporaryDirectory& directory, const std::string& source);

// Ends the program from the menu with Enter and y, and checks the farewell and status 0.
::testing::AssertionResult quitFromMenu(PtySession& session);

// A terminal the program suites run on: its terminfo type and locale, and how it shows the
// screens.
struct TerminalType {
  std::string name;  // in the test's name
  std::string term;
  Rendition rendition;
};
void PrintTo(const TerminalType& type, std::ostream* out);

// The suites that run the main program on a pseudo-terminal are named Program<What>Test (this
// one, and those of one kind of run: ProgramPrintingTest, ProgramEntryTest...); those that run
// the terminal probe, Probe<What>Test.
//
// The terminals of every program suite: xterm with 16 colours and with 8, the Linux console
// (no alternate screen), a vt220 (no colours, no alternate screen), GNU screen, and xterm in
// the C locale. The program runs in a directory of its own, where the default printer file
// lands.
class ProgramTest : public ::testing::TestWithParam<TerminalType> {
 protected:
  Launch program() const;
  // Starts the program and waits for the menu over the opening sparkle.
  static std::unique_ptr<PtySession> startedAtMenu(const Launch& launch);

  TemporaryDirectory directory_;
};

std::string termName(const ::testing::TestParamInfo<TerminalType>& info);
// The terminals of the program suites; the first two are xterm with 16 colours and with 8 in
// a UTF-8 locale.
const std::vector<TerminalType>& terminalTypes();

}  // namespace veltrane::e2e
