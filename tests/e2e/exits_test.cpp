// Every way out of the program, of each companion and of the terminal probe leaves the terminal
// as it was found, and no way out loses or cuts a report.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/program_support.h"
#include "tests/support/picture.h"
#include "tests/support/pty_checks.h"

namespace veltrane::e2e {
namespace {

// A program the ways out run over: the main program, each companion and the terminal probe.
struct ProgramRun {
  const char* name;
  Launch launch;
  std::function<bool(PtySession&)> ready;    // true once it reads keys
  std::function<void(PtySession&)> quit;     // its own end, with status 0
  std::function<void(PtySession&)> midLine;  // reaches a line half typed; empty: it has none
  std::function<void(PtySession&)> crash;    // a fault planted in it; empty: none
  std::string endOfInput;                    // what it says at the end of its input
  // Whether a closed standard input is the end of its input (the probe was never made to see it
  // so: it goes on reading its terminal).
  bool closedInputEnds = true;
};

// How a way out must end.
enum class Ending { kStatusZero, kSignal, kEndOfInput };

struct WayOut {
  const char* name;
  std::function<void(PtySession&, const ProgramRun&)> take;
  Ending ending;
  int signal = 0;
  Launch::Input input = Launch::Input::kTerminal;
  bool midLine = false;  // taken in a line half typed
  bool crash = false;    // by the planted fault
};

// The line at the end of input: on standard error, or on the terminal when standard error is it.
::testing::AssertionResult saidEndOfInput(const PtySession& session, const ProgramRun& program) {
  const bool onTerminal = program.launch.errorOutput == Launch::ErrorOutput::kTerminal;
  if (onTerminal ? session.recentOutput().find(program.endOfInput) != std::string::npos
                 : session.errorOutput() == program.endOfInput + "\n") {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no \"" << program.endOfInput << "\"\n"
                                       << session.report();
}

// The programs on the terminal of the test: the main program (from the fixture), then the
// companions and the probe on the same terminal type, in the same directory.
std::vector<ProgramRun> programsOn(const Launch& main) {
  const auto companion = [&main](const char* name, const char* path, std::string shows,
                                 std::string quitKeys) {
    Launch launch;
    launch.program = path;
    launch.term = main.term;
    launch.rendition = main.rendition;
    launch.directory = main.directory;
    // As the main program starts it: standard error is the terminal.
    launch.errorOutput = Launch::ErrorOutput::kTerminal;
    return ProgramRun{name,
                      launch,
                      [shows](PtySession& s) { return s.waitForText(shows); },
                      [quitKeys](PtySession& s) { s.typeText(quitKeys); },
                      {},
                      {},
                      std::string(name) + ": end of input"};
  };
  Launch probe;
  probe.program = VELTRANE_PROBE;
  probe.term = main.term;
  probe.rendition = main.rendition;
  probe.directory = main.directory;
  return {
      {"veltrane",
       main,
       [](PtySession& s) { return waitForMenu(s); },
       [](PtySession& s) {
         s.typeText("\r");
         ASSERT_TRUE(waitForQuitQuestion(s)) << s.report();
         s.typeText("y");
       },
       [](PtySession& s) {
         s.typeText("1\r\r5");
         ASSERT_TRUE(s.waitForText("Please enter 1 to 10 above....")) << s.report();
         s.typeText("1");
       },
       {},  // its crash path is the planted fault of a build of its own (CrashRestoresTheTerminal)
       "veltrane: end of input"},
      companion("velinf.com", VELINF, "Immigration Information", "q"),
      companion("velqa1.com", VELQA1, "FAQ part 1", "q"),
      companion("velqa2.com", VELQA2, "FAQ part 2", "q"),
      companion("velqa3.com", VELQA3, "Internet FAQ archive", "q"),
      companion("velgeo.exe", VELGEO, "Population", "\r"),
      {"terminal_probe",
       probe,
       [](PtySession& s) {
         return s.waitFor([&s] {
           const Cursor cursor = s.cursor();
           return s.rowText(5) == "keys:" && cursor.row == 20 && cursor.column == 0;
         });
       },
       [](PtySession& s) { s.typeText("q"); },
       {},
       [](PtySession& s) { s.typeText("!"); },
       "terminal_probe: end of input",
       false},
  };
}

// One table of ways out over every program: the terminal is left as it was found, whatever the
// way, and the program ends as that way must end it.
TEST_P(ProgramTest, EveryWayOutOfEveryProgramRestoresTheTerminal) {
  const auto control = [](char letter) {
    return [letter](PtySession& s, const ProgramRun&) { s.typeControl(letter); };
  };
  const auto signal = [](int number) {
    return [number](PtySession& s, const ProgramRun&) { s.sendSignal(number); };
  };
  const auto nothing = [](PtySession&, const ProgramRun&) {};
  const std::vector<WayOut> ways = {
      {"its own end", [](PtySession& s, const ProgramRun& p) { p.quit(s); }, Ending::kStatusZero},
      {"Ctrl-C", control('c'), Ending::kSignal, SIGINT},
      {"Ctrl-C in a line half typed", control('c'), Ending::kSignal, SIGINT,
       Launch::Input::kTerminal, true},
      {"Ctrl-\\", control('\\'), Ending::kSignal, SIGQUIT},
      {"SIGTERM", signal(SIGTERM), Ending::kSignal, SIGTERM},
      {"SIGTERM in a line half typed", signal(SIGTERM), Ending::kSignal, SIGTERM,
       Launch::Input::kTerminal, true},
      {"SIGHUP", signal(SIGHUP), Ending::kSignal, SIGHUP},
      {"SIGQUIT", signal(SIGQUIT), Ending::kSignal, SIGQUIT},
      {"a crash", [](PtySession& s, const ProgramRun& p) { p.crash(s); }, Ending::kSignal, SIGABRT,
       Launch::Input::kTerminal, false, true},
      // Standard input at its end, or closed as by <&- (where the program's own descriptors must
      // not take its place and be read as the keyboard).
      {"input from /dev/null", nothing, Ending::kEndOfInput, 0, Launch::Input::kNull},
      {"input closed", nothing, Ending::kEndOfInput, 0, Launch::Input::kClosed},
  };
  for (const ProgramRun& program : programsOn(this->program())) {
    for (const WayOut& way : ways) {
      if ((way.midLine && !program.midLine) || (way.crash && !program.crash) ||
          (way.input == Launch::Input::kClosed && !program.closedInputEnds)) {
        continue;
      }
      SCOPED_TRACE(std::string(program.name) + ": " + way.name);
      Launch launch = program.launch;
      launch.input = way.input;
      PtySession session(launch);
      if (way.input == Launch::Input::kTerminal) {
        ASSERT_TRUE(program.ready(session)) << session.report();
        if (way.midLine) program.midLine(session);
      }
      way.take(session, program);
      const std::optional<ExitStatus> status = session.waitForExit();
      ASSERT_TRUE(status) << session.report();
      switch (way.ending) {
        case Ending::kStatusZero:
          EXPECT_TRUE(status->exitedWith(0)) << describe(*status);
          break;
        case Ending::kSignal:
          EXPECT_TRUE(status->killedBy(way.signal)) << describe(*status);
          break;
        case Ending::kEndOfInput:
          EXPECT_TRUE(status->exitedWith(1)) << describe(*status);
          EXPECT_TRUE(saidEndOfInput(session, program));
          break;
      }
      EXPECT_TRUE(terminalRestored(session));
    }
  }
}

// Every other signal whose default action ends a program, sent from outside at the menu: the
// terminal comes back first, then the program ends by that same signal rather than going on.
// The crash signals take the crash path; SIGPIPE and SIGXFSZ also come from a write that fails;
// the real-time signals have no names.
TEST_P(ProgramTest, EverySignalThatEndsTheProgramRestoresTheTerminalFirst) {
  const std::vector<int> signals = {SIGSEGV, SIGBUS,   SIGABRT,      SIGUSR1,   SIGUSR2,
                                    SIGPIPE, SIGALRM,  SIGVTALRM,    SIGPROF,   SIGXCPU,
                                    SIGXFSZ, SIGIO,    SIGPWR,       SIGSTKFLT, SIGTRAP,
                                    SIGSYS,  SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
  for (const int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
    auto session = startedAtMenu(program());
    session->sendSignal(signal);
    const std::optional<ExitStatus> status = session->waitForExit();
    ASSERT_TRUE(status) << session->report();
    EXPECT_TRUE(status->killedBy(signal)) << describe(*status);
    EXPECT_TRUE(terminalRestored(*session));
  }
}

TEST_P(ProgramTest, ClosedTerminalEndsTheProgramWithinASecondWithoutSpinning) {
  auto session = startedAtMenu(program());
  const double cpuBefore = session->processState().cpuSeconds;
  const auto closed = std::chrono::steady_clock::now();
  session->closeTerminal();
  const std::optional<ExitStatus> status = session->waitForExit(Milliseconds(1000));
  ASSERT_TRUE(status) << "still running a second after its terminal went away";
  EXPECT_LT(std::chrono::steady_clock::now() - closed, Milliseconds(1000));
  EXPECT_LT(status->cpuSeconds - cpuBefore, 0.3) << describe(*status);
}

TEST_P(ProgramTest, ScriptedRunFromAPipe) {
  Launch launch = program();
  launch.input = Launch::Input::kPipe;
  PtySession session(launch);
  // A whole points test, its lines ended by line feeds, then Enter at the menu and y.
  session.writeInput("1xx510\n2n3n\r\ry");
  session.closeInput();
  const std::optional<ExitStatus> status = session.waitForExit();
  ASSERT_TRUE(status) << session.report();
  EXPECT_TRUE(status->exitedWith(0)) << describe(*status) << "\n" << session.report();
  EXPECT_TRUE(session.waitForRow(1, "Thanks for using V3.0 of the Veltrane")) << session.report();
  EXPECT_TRUE(terminalRestored(session));
}

// The crash path, on the program with a planted fault: the terminal is put back before the
// program dies by the signal.
TEST_P(ProgramTest, CrashRestoresTheTerminal) {
  for (const auto& [how, signal] : {std::pair{"abort", SIGABRT}, std::pair{"segv", SIGSEGV}}) {
    SCOPED_TRACE(how);
    Launch launch = program();
    launch.program = VELTRANE_CRASHING_PROGRAM;
    launch.environment = {std::string("VELTRANE_CRASH=") + how};
    auto session = startedAtMenu(launch);
    session->typeText("1");
    const std::optional<ExitStatus> status = session->waitForExit();
    ASSERT_TRUE(status) << session->report();
    EXPECT_TRUE(status->killedBy(signal)) << describe(*status);
    EXPECT_TRUE(terminalRestored(*session));
  }
}

// A vt100's strings carry padding (clear ends in $<50>, sgr0 in $<2>): delays for the terminals
// of the past, never to be sent as text. Not on any path: painting, handing the terminal to a
// child and taking it back, the farewell, a crash.
TEST(ProgramOnVt100Test, PaddingIsNeverSentAsText) {
  const auto noPadding = [](const PtySession& session, const char* after) {
    if (!session.watchedOutputSeen() && !session.contains("$<")) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "padding sent after " << after << "\n"
                                         << session.report();
  };
  // A vt100 cannot hide its cursor, so the screens are known by their texts alone.
  const std::string menu = "Please choose 1 to 6 above, or ENTER to quit";
  TemporaryDirectory directory;
  Launch launch;
  launch.program = VELTRANE_PROGRAM;
  launch.term = "vt100";
  launch.directory = directory.path();
  launch.watchedOutput = "$<";
  PtySession session(launch);
  ASSERT_TRUE(session.waitForText(menu)) << session.report();
  EXPECT_TRUE(noPadding(session, "the menu"));
  session.typeText("2");
  ASSERT_TRUE(session.waitForText(" Page 1 of ")) << session.report();
  EXPECT_TRUE(noPadding(session, "a child started"));
  session.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(session.waitForText(menu)) << session.report();
  EXPECT_TRUE(noPadding(session, "a child ended"));
  session.typeText("\r");
  ASSERT_TRUE(session.waitForText("DO YOU REALLY WANT TO QUIT ?")) << session.report();
  session.typeText("y");
  const std::optional<ExitStatus> status = session.waitForExit();
  ASSERT_TRUE(status) << session.report();
  EXPECT_TRUE(status->exitedWith(0)) << describe(*status);
  EXPECT_TRUE(session.waitForText("Thanks for using V3.0 of the Veltrane")) << session.report();
  EXPECT_TRUE(noPadding(session, "the farewell"));

  launch.program = VELTRANE_CRASHING_PROGRAM;
  PtySession crashing(launch);
  ASSERT_TRUE(crashing.waitForText(menu)) << crashing.report();
  crashing.typeText("1");
  const std::optional<ExitStatus> crashed = crashing.waitForExit();
  ASSERT_TRUE(crashed) << crashing.report();
  EXPECT_TRUE(crashed->killedBy(SIGABRT)) << describe(*crashed);
  EXPECT_TRUE(noPadding(crashing, "a crash"));
}

// A signal just as the report goes out, to a file or to a command: the program ends by that
// signal, and the page is there whole or not at all.
TEST_P(ProgramTest, SignalWhilePrintingLeavesNoCutReport) {
  const std::string page = readFile(goldenPath("report_unlikely.prn"));
  ASSERT_FALSE(page.empty());
  for (const bool toCommand : {false, true}) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
      SCOPED_TRACE(std::string(toCommand ? "command, " : "file, ") + strsignal(signal));
      const std::string printed =
          directory_.file("page" + std::to_string(signal) + (toCommand ? "-command" : "-file"));
      Launch launch = program();
      // The command's file appears only once it is whole, so that the test never reads it
      // half written by the command itself.
      launch.environment = {
          "VELTRANE_PRINTER=" +
          (toCommand ? "|cat > " + printed + ".part && mv " + printed + ".part " + printed
                     : printed)};
      auto session = startedAtMenu(launch);
      ASSERT_TRUE(answerPointsTest(*session, {}));
      session->typeText("p");
      ASSERT_TRUE(session->waitForText("CHECK PRINTER, AND PRESS ENTER")) << session->report();
      session->typeText("\r");
      session->sendSignal(signal);
      const std::optional<ExitStatus> status = session->waitForExit();
      ASSERT_TRUE(status) << session->report();
      EXPECT_TRUE(status->killedBy(signal)) << describe(*status);
      EXPECT_TRUE(terminalRestored(*session));
      // A command may still be at work: what it was handed is looked at once it has ended,
      // where it stands whole and where it was still being written.
      EXPECT_TRUE(session->waitFor([&] { return ::kill(-session->pid(), 0) != 0; }));
      for (const std::string& file : {printed, printed + ".part"}) {
        const std::string text = readFile(file);
        EXPECT_TRUE(text.empty() || text == page)
            << file << ": a cut report of " << text.size() << " bytes";
      }
    }
  }
}

TEST(ProgramBadTerminalTest, UnusableTerminalGivesOneLineAndStatusOne) {
  for (const std::optional<std::string>& term :
       {std::optional<std::string>("bogus"), std::optional<std::string>()}) {
    SCOPED_TRACE(term.value_or("unset"));
    Launch launch;
    launch.program = VELTRANE_PROGRAM;
    launch.term = term;
    PtySession session(launch);
    const std::optional<ExitStatus> status = session.waitForExit();
    ASSERT_TRUE(status) << session.report();
    EXPECT_TRUE(status->exitedWith(1)) << describe(*status);
    const std::string& error = session.errorOutput();
    EXPECT_TRUE(error.starts_with("veltrane: ") && error.find('\n') == error.size() - 1)
        << "not one line: " << error;
    EXPECT_EQ(session.bytesReceived(), 0u) << "something was drawn: " << session.report();
    EXPECT_TRUE(terminalRestored(session));
  }
}

}  // namespace
}  // namespace veltrane::e2e
