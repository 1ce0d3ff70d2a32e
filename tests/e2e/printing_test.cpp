// The printed report from the real program: the exact bytes where it goes, and a failure shown
// on the print panel where it cannot go.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program_support.h"
#include "tests/support/picture.h"
#include "tests/support/pty_checks.h"
#include "tests/support/stalled_fifo.h"

namespace veltrane::e2e {
namespace {

// The print panel's colours are looked at cell by cell: on the terminals with colours in a
// UTF-8 locale. The other terminal types draw the same screens, which the screen suites check.
class ProgramPrintingTest : public ProgramTest {};
INSTANTIATE_TEST_SUITE_P(Terminals, ProgramPrintingTest,
                         ::testing::Values(terminalTypes()[0], terminalTypes()[1]), termName);

const std::string kFailure = " Report not printed: ";

// The answers of the near miss that the fixture page holds: 12, 4 and 6 points, 22 in all.
Answers nearMiss() {
  Answers answers;
  answers.qualification = "4";
  answers.experience = "4\r";
  answers.age = "4";
  return answers;
}

// From the menu to the printer prompt: the test, then P.
::testing::AssertionResult reachPrinterPrompt(PtySession& session) {
  if (auto answered = answerPointsTest(session, nearMiss()); !answered) return answered;
  session.typeText("p");
  if (!session.waitForText("CHECK PRINTER, AND PRESS ENTER")) {
    return ::testing::AssertionFailure() << "no printer prompt\n" << session.report();
  }
  return ::testing::AssertionSuccess();
}

// The text of a row of the print panel (columns 16 to 61), trailing blanks removed.
std::string panelText(const PtySession& session, int row) {
  // The panel holds plain ASCII, one byte to a cell: the backdrop's blocks begin after 46.
  const std::string text = textAt(session, row, 16).substr(0, 46);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// After Enter at the printer prompt: in place of PRINTING DATA, in the panel's own colours, what
// came of the print over rows 7 to 11, and under it the key that goes on, which the program
// waits for.
::testing::AssertionResult messageShown(PtySession& session, std::vector<std::string> rows) {
  if (!session.waitFor([&] {
        return panelText(session, 12) == "        PRESS ANY KEY TO CONTINUE" &&
               panelText(session, 7) == rows.front();
      })) {
    return ::testing::AssertionFailure() << "no \"" << rows.front() << "\"\n" << session.report();
  }
  session.drain();
  rows.resize(5);
  for (int row = 7; row <= 11; ++row) {
    const std::string& expected = rows[static_cast<std::size_t>(row - 7)];
    if (panelText(session, row) != expected) {
      return ::testing::AssertionFailure() << "row " << row << " is not \"" << expected << "\"\n"
                                           << session.report();
    }
    // A blank shows only its background: the pen it is written in does not show.
    const bool blank = session.cell(row, 18).glyph == U' ';
    const int colours = session.attribute(row, 18);
    if (blank ? (colours & 0x70) != 0 : colours != 10) {
      return ::testing::AssertionFailure() << "row " << row << " not in the panel's own colours\n"
                                           << session.report();
    }
  }
  if (!session.running() || atMenu(session)) {
    return ::testing::AssertionFailure() << "not waiting for the key\n" << session.report();
  }
  return ::testing::AssertionSuccess();
}

// After a good print: the line that says where the report went, its words over the panel's
// rows 7 to 11 (a long path wraps where it will), and the key that goes on.
::testing::AssertionResult confirmationShown(PtySession& session, const std::string& words) {
  const auto panelWords = [&] {
    std::string said;
    for (int row = 7; row <= 11; ++row) {
      const std::string text = panelText(session, row);
      if (text.empty()) continue;
      said += (said.empty() ? "" : " ") + text.substr(text.find_first_not_of(' '));
    }
    return said;
  };
  if (!session.waitFor([&] {
        return panelText(session, 12) == "        PRESS ANY KEY TO CONTINUE" &&
               panelWords() == words;
      })) {
    return ::testing::AssertionFailure() << "no \"" << words << "\"\n" << session.report();
  }
  if (!session.running() || atMenu(session)) {
    return ::testing::AssertionFailure() << "not waiting for the key\n" << session.report();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult failureShown(PtySession& session, const std::string& reason,
                                        const std::string& cause = "") {
  std::vector<std::string> rows = {kFailure + reason};
  if (!cause.empty()) rows.push_back(" " + cause);
  return messageShown(session, rows);
}

// After the key under a report not printed: the results screen as it was, with the answers
// given, waiting for P to try again or any other key.
::testing::AssertionResult resultsBack(PtySession& session) {
  if (!session.waitFor([&] {
        return session.rowText(0) == "RESULTS OF POINTS TEST" &&
               session.rowText(24).find("Press P to print data, or ENTER to continue") !=
                   std::string::npos;
      })) {
    return ::testing::AssertionFailure() << "no results screen\n" << session.report();
  }
  session.drain();
  if (session.rowText(12) != "TOTAL SCORE IS 22, OUT OF A MAXIMUM POSSIBLE 40 POINTS") {
    return ::testing::AssertionFailure() << "not the answers given\n" << session.report();
  }
  return ::testing::AssertionSuccess();
}

TEST_P(ProgramPrintingTest, ReportReachesAFileOrACommandByteForByte) {
  const std::string page = readFile(goldenPath("report_near_miss.prn"));
  ASSERT_EQ(page.size(), 999u);
  for (const bool toCommand : {false, true}) {
    SCOPED_TRACE(toCommand ? "a command" : "a file");
    const std::string printed = directory_.file(toCommand ? "from-command.prn" : "report.prn");
    Launch launch = program();
    launch.environment = {"VELTRANE_PRINTER=" + (toCommand ? "|cat > " + printed : printed)};
    auto session = startedAtMenu(launch);
    ASSERT_TRUE(reachPrinterPrompt(*session));
    session->setReadSize(1);  // so that the short-lived panel line is seen
    session->typeText("\r");
    ASSERT_TRUE(session->waitFor([&] {
      return textAt(*session, 10, 32).starts_with("PRINTING DATA") &&
             session->attribute(10, 32) == 132;
    })) << session->report();
    EXPECT_TRUE(session->cell(10, 32).blink);
    session->setReadSize(4096);
    EXPECT_TRUE(confirmationShown(
        *session, "Report printed: " + (toCommand ? "the command cat > " + printed : printed)));
    EXPECT_EQ(readFile(printed), page);
    session->typeText("\r");
    EXPECT_TRUE(menuBackIntact(*session)) << "a printed report goes on to the menu";
  }
}

TEST_P(ProgramPrintingTest, UndeliveredReportIsShownOnThePanelAndTheResultsComeBack) {
  struct Case {
    const char* name;
    std::optional<std::string> printer;  // none: the default file
    std::string reason;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"a full device", "/dev/full", "cannot write full", "No space left on device"},
      {"a command that fails and says nothing", "|exit 3", "command failed", "exit status 3"},
      // As `lp -d nosuchq -o raw` fails: its standard output stays hidden.
      {"a command that says why it failed",
       "|cat >/dev/null; echo 'request id is nosuchq-1 (0 file(s))';"
       " echo 'lp: The printer or class does not exist.' >&2; exit 1",
       "command failed", "lp: The printer or class does not exist."},
      {"a command that never reads", "|true", "command did not read", ""},
      {"a link planted at the default file", std::nullopt, "veltrane.prn is a link", ""},
  };
  // What another user could have planted in a directory open to all; nothing may reach it.
  const std::string victim = directory_.file("victim");
  writeFile(victim, "# the victim's own file\n");
  std::filesystem::create_symlink(victim, directory_.file("veltrane.prn"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch = program();
    if (c.printer) launch.environment = {"VELTRANE_PRINTER=" + *c.printer};
    auto session = startedAtMenu(launch);
    ASSERT_TRUE(reachPrinterPrompt(*session));
    session->typeText("\r");
    EXPECT_TRUE(failureShown(*session, c.reason, c.cause));
    EXPECT_FALSE(session->contains("request id")) << session->report();
    session->typeText("\r");
    EXPECT_TRUE(resultsBack(*session));
    session->typeText("\r");
    // Enter at the results goes to the menu, drawn over what is left of them as always.
    EXPECT_TRUE(waitForMenu(*session)) << session->report();
  }
  EXPECT_EQ(readFile(victim), "# the victim's own file\n");
}

// The page sent to the terminal itself, or a print command that writes a prompt there: what
// they wrote is painted over, on the print panel and on every screen after it.
TEST_P(ProgramPrintingTest, WhatOthersWroteOnTheTerminalIsPaintedOver) {
  const struct {
    const char* name;
    std::string printer;
    std::optional<std::string> reason;  // none: a good print
    std::string written;                // a piece of what lands on the terminal
  } cases[] = {
      {"the page to the terminal itself", "/dev/tty", std::nullopt, "BASKEL SAYS"},
      {"a command with a prompt on the terminal",
       "|cat >/dev/null; printf 'Password for %s on localhost? ' lp >/dev/tty", std::nullopt,
       "Password for lp"},
      {"a failing command that writes on the terminal",
       "|cat >/dev/null; printf '\\r\\nlp: pick a queue\\r\\n\\r\\n' >/dev/tty; exit 1",
       "command failed", "pick a queue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch = program();
    launch.environment = {"VELTRANE_PRINTER=" + c.printer};
    auto session = startedAtMenu(launch);
    ASSERT_TRUE(reachPrinterPrompt(*session));
    session->typeText("\r");
    if (c.reason) {
      EXPECT_TRUE(failureShown(*session, *c.reason, "exit status 1"));
      EXPECT_FALSE(session->contains(c.written)) << session->report();
      session->typeText("\r");
      EXPECT_TRUE(resultsBack(*session));
      EXPECT_FALSE(session->contains(c.written)) << session->report();
      session->typeText("\r");
      // The menu, drawn over what is left of the results as after any Enter there.
      EXPECT_TRUE(waitForMenu(*session)) << session->report();
    } else {
      EXPECT_TRUE(session->waitForText("PRESS ANY KEY TO CONTINUE")) << session->report();
      EXPECT_TRUE(session->waitForQuiet());
      EXPECT_FALSE(session->contains(c.written)) << session->report();
      session->typeText("\r");
      EXPECT_TRUE(menuBackIntact(*session));
    }
    EXPECT_FALSE(session->contains(c.written)) << session->report();
  }
}

// As under `ulimit -f 8` in a shell, with a default file that the page no longer fits into: the
// write fails instead of the limit's signal ending the program, the part written is taken back,
// and the program goes on and ends as always.
TEST_P(ProgramPrintingTest, FileSizeLimitKeepsTheFileAsItWasAndTheProgramGoingOn) {
  const std::string page = readFile(goldenPath("report_near_miss.prn"));
  std::string eightPages;
  for (int i = 0; i < 8; ++i) eightPages += page;
  ASSERT_EQ(eightPages.size(), 7992u);  // 200 bytes below the limit
  writeFile(directory_.file("veltrane.prn"), eightPages);
  Launch launch = program();
  launch.limits = {{RLIMIT_FSIZE, 8 * 1024}};
  auto session = startedAtMenu(launch);
  ASSERT_TRUE(reachPrinterPrompt(*session));
  session->typeText("\r");
  EXPECT_TRUE(failureShown(*session, "cannot write veltrane.prn", "File too large"));
  EXPECT_EQ(readFile(directory_.file("veltrane.prn")), eightPages);
  session->typeText("\r");
  EXPECT_TRUE(resultsBack(*session));
  session->typeText("\r");
  EXPECT_TRUE(waitForMenu(*session)) << session->report();
  EXPECT_TRUE(quitFromMenu(*session));
  EXPECT_TRUE(terminalRestored(*session));
}

// A printer that stops taking the page, here a fifo whose reader stopped reading: Ctrl-C and the
// other ending signals still end the program at once, with the terminal put back; left alone,
// the program gives up after five seconds, says so, and goes on. No part of the page goes out.
TEST_P(ProgramPrintingTest, StalledPrinterEndsAtASignalOrGivesUp) {
  const std::string printer = directory_.file("printer");
  const test_support::StalledFifo fifo(printer, 200);  // room for a part of a page, not all
  ASSERT_GT(fifo.held(), 0u);
  const auto startPrinting = [&] {
    Launch launch = program();
    launch.environment = {"VELTRANE_PRINTER=" + printer};
    auto session = startedAtMenu(launch);
    EXPECT_TRUE(reachPrinterPrompt(*session));
    session->typeText("\r");
    EXPECT_TRUE(session->waitForText("PRINTING DATA")) << session->report();
    return session;
  };
  const auto signal = [](int number) { return [number](PtySession& s) { s.sendSignal(number); }; };
  const struct {
    const char* name;
    std::function<void(PtySession&)> take;
    int signal;
    bool terminalStays;
  } ways[] = {
      {"Ctrl-C", [](PtySession& s) { s.typeControl('c'); }, SIGINT, true},
      {"SIGTERM", signal(SIGTERM), SIGTERM, true},
      {"SIGHUP", signal(SIGHUP), SIGHUP, true},
      {"the terminal closed", [](PtySession& s) { s.closeTerminal(); }, SIGHUP, false},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    auto session = startPrinting();
    std::this_thread::sleep_for(Milliseconds(200));  // well into the wait for the printer
    ASSERT_TRUE(session->running()) << session->report();
    way.take(*session);
    const std::optional<ExitStatus> status = session->waitForExit(Milliseconds(2000));
    ASSERT_TRUE(status) << "still running\n" << session->report();
    EXPECT_TRUE(status->killedBy(way.signal)) << describe(*status);
    if (way.terminalStays) {
      EXPECT_TRUE(terminalRestored(*session));
    }
  }

  auto session = startPrinting();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(failureShown(*session, "printer not responding"));
  EXPECT_GE(std::chrono::steady_clock::now() - started, Milliseconds(4500));
  session->typeText("\r");
  EXPECT_TRUE(resultsBack(*session));
  session->typeText("\r");
  EXPECT_TRUE(waitForMenu(*session)) << session->report();
  EXPECT_EQ(fifo.drained(), std::string(fifo.held(), 'f')) << "part of a page went out";
}

// The system's spooler, a stand-in lp on the search path that keeps its arguments and what it
// was given, beside stand-ins of lpoptions (which knows no queue) and lpstat. Its first run
// fails as lp does when the scheduler is not running: the panel says so, above lp's own whole
// sentence, and the results come back with the answers, where P prints again. The second run
// takes the page, in UTF-8 with the lines as U+2500, with the job's title and the queue, and
// the panel names the queue and the request.
TEST_P(ProgramPrintingTest, SpoolerThatFailsComesBackToTheResultsWherePPrintsAgain) {
  const TemporaryDirectory bin;
  const std::string runs = bin.file("runs");
  writeFile(bin.file("lp"),
            "#!/bin/sh\necho run >> '" + runs +
                "'\n"
                "if [ \"$(/usr/bin/wc -l < '" +
                runs +
                "')\" -eq 1 ]; then\n"
                "  /bin/cat > /dev/null\n"
                "  echo 'lp: Error - The printer or class does not exist.' >&2\n"
                "  exit 1\n"
                "fi\n"
                "printf '%s\\n' \"$@\" > '" +
                bin.file("arguments") +
                "'\n"
                "/bin/cat > '" +
                bin.file("page") +
                "'\n"
                "echo 'request id is office-7 (1 file(s))'\n",
            true);
  writeFile(bin.file("lpoptions"), "#!/bin/sh\nexit 1\n", true);
  writeFile(bin.file("lpstat"),
            "#!/bin/sh\n"
            "case \"$1\" in\n"
            "  -r) echo 'scheduler is not running' ;;\n"
            "  -p) echo \"printer $2 is idle.  enabled since Fri 01 Jan 2027\" ;;\n"
            "esac\n",
            true);
  Launch launch = program();
  launch.environment = {"VELTRANE_PRINTER=lp:office",
                        "PATH=" + bin.path().string() + ":/usr/bin:/bin"};
  auto session = startedAtMenu(launch);
  ASSERT_TRUE(reachPrinterPrompt(*session));
  session->typeText("\r");
  EXPECT_TRUE(messageShown(*session, {kFailure + "the print scheduler is", " not running",
                                      " lp: Error - The printer or class does not", " exist."}));
  session->typeText("\r");
  ASSERT_TRUE(resultsBack(*session));
  session->typeText("P");
  ASSERT_TRUE(session->waitForText("CHECK PRINTER, AND PRESS ENTER")) << session->report();
  session->typeText("\r");
  EXPECT_TRUE(confirmationShown(*session, "Report printed: queue office, request office-7"));
  session->typeText("\r");
  EXPECT_TRUE(menuBackIntact(*session)) << "a printed report goes on to the menu";

  std::string page = readFile(goldenPath("report_near_miss.prn"));
  std::string utf8;
  for (const char c : page) utf8 += c == '\xc4' ? std::string("\xe2\x94\x80") : std::string(1, c);
  EXPECT_EQ(readFile(bin.file("page")), utf8);
  EXPECT_EQ(readFile(bin.file("page")).find('\xc4'), std::string::npos);
  EXPECT_EQ(readFile(bin.file("arguments")), "-t\nVeltrane report\n-d\noffice\n");
  EXPECT_EQ(readFile(runs), "run\nrun\n");
}

// Keys typed while a slow print command runs were meant for no screen: they are dropped, so that
// the message of its failure stays until a key is typed at it, and the results come after it.
// Escape ends a wait that takes long as a failure of its own, the results kept.
TEST_P(ProgramPrintingTest, KeysTypedWhileAPrintWaitsAreDroppedAndEscapeStopsIt) {
  const std::string started = directory_.file("started");
  const struct {
    const char* name;
    std::string command;
    std::string typed;  // while the command runs
    std::vector<std::string> message;
  } cases[] = {
      {"Enter twice, then the command fails",
       "cat >/dev/null; : > " + started + "; sleep 2; echo printer jammed >&2; exit 1",
       "\r\rq",
       {kFailure + "command failed", " printer jammed"}},
      {"Escape",
       "cat >/dev/null; : > " + started + "; exec sleep 30",
       "x\x1b",
       {kFailure + "stopped"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(started);
    Launch launch = program();
    launch.environment = {"VELTRANE_PRINTER=|" + c.command};
    auto session = startedAtMenu(launch);
    ASSERT_TRUE(reachPrinterPrompt(*session));
    session->typeText("\r");
    ASSERT_TRUE(session->waitFor([&] { return std::filesystem::exists(started); }))
        << session->report();
    session->typeText(c.typed);
    const auto typedAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(messageShown(*session, c.message));
    EXPECT_LT(std::chrono::steady_clock::now() - typedAt, Milliseconds(5000));
    // The message stays: no key typed before it was drawn answers it.
    EXPECT_TRUE(session->waitForQuiet(Milliseconds(500)));
    EXPECT_TRUE(messageShown(*session, c.message));
    session->typeText("\r");
    EXPECT_TRUE(resultsBack(*session));
    session->typeText("\r");
    EXPECT_TRUE(waitForMenu(*session)) << session->report();
  }
}

// A pipeline whose first stage fails while the last one prints what it got, as the shell has
// no pipefail: the report counts as printed, and the panel shows what the first stage said.
TEST_P(ProgramPrintingTest, FailingFirstStageOfAPipelineIsShown) {
  const std::string printed = directory_.file("printed");
  Launch launch = program();
  launch.environment = {"VELTRANE_PRINTER=|iconv -f CP437 -t ASCII | cat > " + printed};
  auto session = startedAtMenu(launch);
  ASSERT_TRUE(reachPrinterPrompt(*session));
  session->typeText("\r");
  EXPECT_TRUE(messageShown(*session, {" Report printed, but the command said:",
                                      " iconv: illegal input sequence at position 7"}));
  session->typeText("\r");
  EXPECT_TRUE(menuBackIntact(*session)) << "a printed report goes on to the menu";
  EXPECT_EQ(readFile(printed), "\r\n\r\n\r\n ");
}

// Whether a process of that number runs (and is not just waiting to be collected).
bool processRuns(pid_t pid) {
  const char state = processStateOf(pid);
  return state != 'Z' && state != '?';
}

// A print command that read the page and hangs (a print queue that never answers): a signal
// sent to the program alone still ends it at once, with the terminal put back, and the command
// does not live on.
TEST_P(ProgramPrintingTest, HangingPrintCommandEndsWithTheProgram) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const std::string pidFile = directory_.file("command.pid");
    std::filesystem::remove(pidFile);
    Launch launch = program();
    launch.environment = {"VELTRANE_PRINTER=|cat >/dev/null; echo $$ >" + pidFile + ".new; mv " +
                          pidFile + ".new " + pidFile + "; exec sleep 30"};
    auto session = startedAtMenu(launch);
    ASSERT_TRUE(reachPrinterPrompt(*session));
    session->typeText("\r");
    const pid_t pid = waitForPidFile(*session, pidFile);
    ASSERT_GT(pid, 0) << session->report();
    ASSERT_TRUE(processRuns(pid));
    session->sendSignal(signal);
    const std::optional<ExitStatus> status = session->waitForExit(Milliseconds(2000));
    ASSERT_TRUE(status) << "still running\n" << session->report();
    EXPECT_TRUE(status->killedBy(signal)) << describe(*status);
    EXPECT_TRUE(terminalRestored(*session));
    EXPECT_TRUE(session->waitFor([&] { return !processRuns(pid); }, Milliseconds(2000)))
        << "the print command lives on";
  }
}

// A stop signal to the job while the program waits for a print command, which has no key read
// to take it: the terminal is given back as at a key, and once the job is continued the print
// panel is painted again at once, though the command still runs.
TEST_P(ProgramPrintingTest, AStopWhileAPrintCommandRunsGivesTheTerminalBackAndPaintsThePanelAgain) {
  Launch launch = program();
  launch.asJob = true;
  launch.environment = {"VELTRANE_PRINTER=|cat >/dev/null; exec sleep 30"};
  auto session = startedAtMenu(launch);
  ASSERT_TRUE(reachPrinterPrompt(*session));
  session->typeText("\r");
  ASSERT_TRUE(session->waitForText("PRINTING DATA")) << session->report();
  ASSERT_TRUE(session->waitForQuiet()) << session->report();
  const std::string picture = session->picture();
  session->sendSignalToGroup(SIGTSTP);
  ASSERT_TRUE(session->waitFor([&] { return session->groupStopped(); })) << session->report();
  EXPECT_TRUE(terminalRestored(*session)) << "while stopped";
  session->writeAsAnotherProgram("\r\n[1]+  Stopped                 veltrane\r\n$ ");
  session->sendSignalToGroup(SIGCONT);
  EXPECT_TRUE(session->waitFor([&] { return session->picture() == picture; }))
      << "expected:\n"
      << picture << "shown:\n"
      << session->picture();
  session->sendSignal(SIGTERM);
  const std::optional<ExitStatus> status = session->waitForExit();
  ASSERT_TRUE(status) << session->report();
  EXPECT_TRUE(status->killedBy(SIGTERM)) << describe(*status);
  EXPECT_TRUE(terminalRestored(*session));
}

}  // namespace
}  // namespace veltrane::e2e

namespace veltrane::e2e {
namespace {

// A slow print pipeline (a stage that takes long before the last prints) while a signal comes
// to the program alone: every stage ends with the program, which ends by that signal with the
// terminal put back, so that no later stage can print after it. A stop and a continue leave the
// pipeline at work, and the program then ends it as well.
TEST_P(ProgramPrintingTest, EveryStageOfASlowPrintPipelineEndsWithTheProgram) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGTSTP}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string pidFile = directory_.file("pipeline.pid");
    std::filesystem::remove(pidFile);
    Launch launch = program();
    launch.asJob = true;
    // A hang-up does not end the stages: only the program can.
    launch.environment = {"VELTRANE_PRINTER=|trap '' HUP; echo $$ >" + pidFile + ".new; mv " +
                          pidFile + ".new " + pidFile + "; sleep 62 | cat > " +
                          directory_.file("x.prn")};
    auto session = startedAtMenu(launch);
    ASSERT_TRUE(reachPrinterPrompt(*session));
    session->typeText("\r");
    const pid_t pipeline = waitForPidFile(*session, pidFile);
    ASSERT_GT(pipeline, 0) << session->report();
    int ending = signal;
    if (signal == SIGTSTP) {
      session->sendSignal(SIGTSTP);
      ASSERT_TRUE(session->waitFor([&] { return session->groupStopped(); })) << session->report();
      EXPECT_TRUE(terminalRestored(*session)) << "while stopped";
      session->sendSignal(SIGCONT);
      ASSERT_TRUE(session->waitForText("PRINTING DATA")) << session->report();
      ending = SIGTERM;
    }
    session->sendSignal(ending);
    const std::optional<ExitStatus> status = session->waitForExit(Milliseconds(3000));
    ASSERT_TRUE(status) << "still running\n" << session->report();
    EXPECT_TRUE(status->killedBy(ending)) << describe(*status);
    EXPECT_TRUE(terminalRestored(*session));
    EXPECT_TRUE(processGroupGone(*session, pipeline));
  }
}

}  // namespace
}  // namespace veltrane::e2e
