// The program from start to end, on a pseudo-terminal of its own (PtySession) and without one:
// every way out leaves the terminal's modes as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/piped_run.h"
#include "tests/support/pty_checks.h"
#include "tests/support/pty_session.h"
#include "tests/support/sanitizers.h"

namespace veltrane {
namespace {

constexpr int kDeadlineMs = 10'000;  // only a fault ever waits this long
constexpr const char* kLeaveAlternateScreen = "\x1b[?1049l";

// Runs program with the arguments in the environment given, to which the sanitizers'
// settings are added; in a child process, after fork.
[[noreturn]] void execProgram(const char* program, const std::vector<std::string>& arguments,
                              std::vector<std::string> environment) {
  for (const char* inherited : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = getenv(inherited))
      environment.push_back(std::string(inherited) + "=" + value);
  }
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  execve(program, argv.data(), envp.data());
  _exit(127);
}

using test_support::Launch;
using test_support::modesRestored;
using test_support::PtySession;

// The program on a pseudo-terminal of 80x25, its standard error on the terminal too.
Launch onTerminal(const char* program, std::vector<std::string> arguments = {},
                  std::vector<std::string> environment = {}) {
  Launch launch;
  launch.program = program;
  launch.arguments = std::move(arguments);
  launch.environment = std::move(environment);
  launch.errorOutput = Launch::ErrorOutput::kTerminal;
  return launch;
}

// What the program wrote after it left the alternate screen for the last time.
std::string afterAlternateScreen(const PtySession& session) {
  const std::string& output = session.recentOutput();
  const auto at = output.rfind(kLeaveAlternateScreen);
  return at == std::string::npos ? output : output.substr(at + std::strlen(kLeaveAlternateScreen));
}

constexpr const char* kMenuShown = "ENTER to quit";
constexpr const char* kQuitShown = "WANT TO QUIT ?";

bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// The menu is up again, and the quit question gone.
bool waitForMenu(PtySession& session) {
  return session.waitFor(
      [&session] { return session.contains(kMenuShown) && !session.contains(kQuitShown); });
}

TEST(ProgramEntryTest, FarewellStaysOnTheNormalScreenAndALoneDoubleDashChangesNothing) {
  PtySession run(onTerminal(VELTRANE_PROGRAM, {"--"}));
  ASSERT_TRUE(waitForMenu(run)) << run.report();
  run.typeText("q");
  ASSERT_TRUE(run.waitForText(kQuitShown));
  run.typeText("y");
  const auto status = run.waitForExit();
  ASSERT_TRUE(status) << run.report();
  EXPECT_TRUE(status->exitedWith(0)) << describe(*status);
  const std::string normalScreen = afterAlternateScreen(run);
  EXPECT_NE(normalScreen.find("Thanks for using V3.0 of the Veltrane"), std::string::npos)
      << normalScreen;
  EXPECT_NE(normalScreen.find("Be seeing you !!"), std::string::npos);
  EXPECT_NE(normalScreen.find("\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"), std::string::npos)
      << "the rules, as line-drawing characters";
  EXPECT_TRUE(modesRestored(run));
}

// The program started without a terminal: standard input /dev/null, standard output a pipe
// (or the file named), an empty environment (no TERM).
using test_support::PipedRun;

PipedRun runPiped(const std::vector<std::string>& arguments, const char* outputFile) {
  int output[2];
  int errors[2];
  EXPECT_EQ(pipe(output), 0);
  EXPECT_EQ(pipe(errors), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(outputFile != nullptr ? open(outputFile, O_WRONLY) : output[1], STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    execProgram(VELTRANE_PROGRAM, arguments, {});
  }
  ::close(output[1]);
  ::close(errors[1]);
  return test_support::collectPipedRun(pid, output[0], errors[0], kDeadlineMs);
}

std::string withCarriageReturns(const std::string& text) {
  std::string result;
  for (char c : text) result += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return result;
}

// The usage: what the program is, its keys and environment, and where the manual is, in lines
// that fit an 80-column terminal.
::testing::AssertionResult isUsage(const std::string& text) {
  if (!text.starts_with("Usage: veltrane [--lines] [-h | --help | -V | --version]\n\n")) {
    return ::testing::AssertionFailure() << "no usage line: " << text;
  }
  for (const char* part :
       {"points assessor", "New Zealand", "Keys:", "Ctrl-C", "Esc, q, Q", "VELTRANE_PRINTER",
        "TERM", "LC_ALL", "NO_COLOR", "ESCDELAY", "--version", "man veltrane\n"}) {
    if (text.find(part) == std::string::npos) return ::testing::AssertionFailure() << part;
  }
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    if (end - start > 79) return ::testing::AssertionFailure() << text.substr(start, end - start);
  }
  if (start != text.size()) return ::testing::AssertionFailure() << "no newline at the end";
  return ::testing::AssertionSuccess();
}

TEST(ProgramEntryTest, HelpAndVersionAnswerWithAndWithoutATerminal) {
  constexpr const char* kVersion = "veltrane 3.0\n";
  const struct {
    std::vector<std::string> arguments;
    bool usage;  // the usage, or else the version
  } cases[] = {
      {{"--help"}, true},
      {{"-h"}, true},
      {{"--version"}, false},
      {{"-V"}, false},
      {{"-V", "--help"}, false},  // the first of them is answered
      {{"-h", "--version"}, true},
      {{"--help", "--bogus", "5"}, true},  // before what would be refused
      {{"--lines", "-V"}, false},          // --lines decides nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const PipedRun piped = runPiped(c.arguments, nullptr);
    EXPECT_TRUE(exitedWith(piped.status, 0)) << piped.status;
    EXPECT_EQ(piped.errors, "");
    if (c.usage) {
      EXPECT_TRUE(isUsage(piped.output));
    } else {
      EXPECT_EQ(piped.output, kVersion);
    }

    // On a terminal: the same text, and the terminal left alone.
    PtySession run(onTerminal(VELTRANE_PROGRAM, c.arguments));
    const auto status = run.waitForExit();
    ASSERT_TRUE(status) << run.report();
    EXPECT_TRUE(status->exitedWith(0)) << describe(*status);
    EXPECT_EQ(run.recentOutput(), withCarriageReturns(piped.output));
    EXPECT_TRUE(modesRestored(run));
  }
}

// An option the program does not know, or any argument it does not take, is named in one line
// with a pointer to the usage and status 2, whether or not there is a terminal; on one, nothing
// else is written and its modes stay as they were.
TEST(ProgramEntryTest, UnknownOptionsAndStrayArgumentsAreRefusedBeforeAnythingIsDrawn) {
  const struct {
    std::vector<std::string> arguments;
    const char* refusal;  // the first line
  } cases[] = {
      {{"--bogus"}, "unrecognised option '--bogus'"},
      {{"--vers"}, "unrecognised option '--vers'"},  // no abbreviations
      {{"-hV"}, "unrecognised option '-hV'"},        // nor bundled letters
      {{"-v"}, "unrecognised option '-v'"},
      {{"--help=x"}, "option '--help' doesn't allow an argument"},
      {{"--version="}, "option '--version' doesn't allow an argument"},
      {{"5"}, "unexpected argument '5'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--", "--help"}, "unexpected argument '--help'"},  // after --, no option
      {{"--bogus", "--help"}, "unrecognised option '--bogus'"},
      {{""}, "unexpected argument ''"},
      {{"--lines=1"}, "option '--lines' doesn't allow an argument"},
      {{"--lines", "--bogus"}, "unrecognised option '--bogus'"},   // --lines decides nothing
      {{"\x1b]2;title\x07"}, "unexpected argument '?]2;title?'"},  // no byte acts on a terminal
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const std::string expected =
        std::string("veltrane: ") + c.refusal + "\nTry 'veltrane --help' for more information.\n";
    const PipedRun piped = runPiped(c.arguments, nullptr);
    EXPECT_TRUE(exitedWith(piped.status, 2)) << piped.status;
    EXPECT_EQ(piped.output, "");
    EXPECT_EQ(piped.errors, expected);

    PtySession run(onTerminal(VELTRANE_PROGRAM, c.arguments));
    const auto status = run.waitForExit();
    ASSERT_TRUE(status) << run.report();
    EXPECT_TRUE(status->exitedWith(2)) << describe(*status);
    EXPECT_EQ(run.recentOutput(), withCarriageReturns(expected)) << "only the refusal";
    EXPECT_TRUE(modesRestored(run));
  }
}

// Output that is no terminal is line mode: the menu in words, then the end of the input
// (/dev/null) as at any other end of input.
TEST(ProgramEntryTest, WithoutATerminalLinesRunToTheEndOfInputAndUnwritableOutputFails) {
  constexpr const char* kMenuWords = "Veltrane\n[1] RUN the test\n[2] Immigration Information\n";
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* outputFile;
    const char* outputStart;
    const char* errors;
  } cases[] = {
      {"no arguments", {}, nullptr, kMenuWords, "veltrane: end of input\n"},
      {"a lone --", {"--"}, nullptr, kMenuWords, "veltrane: end of input\n"},
      {"--lines and --", {"--lines", "--"}, nullptr, kMenuWords, "veltrane: end of input\n"},
      {"help to a full device",
       {"--help"},
       "/dev/full",
       "",
       "veltrane: cannot write to standard output: No space left on device\n"},
      {"version to a full device",
       {"-V"},
       "/dev/full",
       "",
       "veltrane: cannot write to standard output: No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PipedRun piped = runPiped(c.arguments, c.outputFile);
    EXPECT_TRUE(exitedWith(piped.status, 1)) << piped.status;
    EXPECT_TRUE(piped.output.starts_with(c.outputStart)) << piped.output;
    EXPECT_EQ(piped.output.empty(), *c.outputStart == '\0') << piped.output;
    EXPECT_EQ(piped.errors, c.errors);
  }
}

TEST(ProgramEntryTest, EndOfInputRestoresTheTerminalAndSaysSo) {
  Launch launch = onTerminal(VELTRANE_PROGRAM);
  launch.input = Launch::Input::kPipe;  // closed at once
  PtySession run(launch);
  run.closeInput();
  const auto status = run.waitForExit();
  ASSERT_TRUE(status) << run.report();
  EXPECT_TRUE(status->exitedWith(1)) << describe(*status);
  EXPECT_NE(afterAlternateScreen(run).find("veltrane: end of input\r\n"), std::string::npos)
      << run.recentOutput();
  EXPECT_TRUE(modesRestored(run));
}

TEST(ProgramEntryTest, SignalsEndTheProgramBySameSignalWithTheTerminalRestored) {
  const struct {
    const char* name;
    int signal;
    const char* typed;  // typed at the menu instead of sending the signal
  } cases[] = {
      {"Ctrl-C typed", SIGINT, "\x03"},
      {"SIGTERM", SIGTERM, nullptr},
      {"SIGHUP", SIGHUP, nullptr},
      {"SIGQUIT", SIGQUIT, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession run(onTerminal(VELTRANE_PROGRAM));
    ASSERT_TRUE(waitForMenu(run)) << run.report();
    if (c.typed != nullptr) {
      run.sendBytes(c.typed);
    } else {
      run.sendSignal(c.signal);
    }
    const auto status = run.waitForExit();
    ASSERT_TRUE(status) << run.report();
    EXPECT_TRUE(status->killedBy(c.signal)) << describe(*status);
    EXPECT_NE(run.recentOutput().find(kLeaveAlternateScreen), std::string::npos);
    EXPECT_TRUE(modesRestored(run));
  }
}

TEST(ProgramEntryTest, StorageThatCannotBeObtainedEndsTheProgramBeforeTheTerminalIsTouched) {
  PtySession run(
      onTerminal(VELTRANE_FAILING_ALLOCATION_PROGRAM, {}, {"VELTRANE_FAIL_ALLOCATION=1"}));
  const auto status = run.waitForExit();
  ASSERT_TRUE(status) << run.report();
  EXPECT_TRUE(status->exitedWith(2)) << describe(*status);
  EXPECT_EQ(run.recentOutput(), "not enough memory\r\n");
  EXPECT_TRUE(modesRestored(run));
}

TEST(ProgramEntryTest, AllocationThatFailsLaterRestoresTheTerminalFirst) {
  PtySession run(onTerminal(VELTRANE_FAILING_ALLOCATION_PROGRAM, {},
                            {"VELTRANE_FAIL_ALLOCATION=signal:1",
                             "VELTRANE_PRINTER=/no-such-directory/for-a-setting-too-long-to-keep"
                             "-without-the-heap/report.prn"}));
  ASSERT_TRUE(waitForMenu(run)) << run.report();
  // The program prepares a companion's start once its first picture is out; after that a whole
  // points test allocates nothing. From then on the next allocation fails: the report that
  // cannot be printed says why in a text of its own.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run.sendSignal(SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run.typeText("1ab510\r2n3nP\r");
  const auto status = run.waitForExit();
  ASSERT_TRUE(status) << run.report();
  EXPECT_TRUE(status->exitedWith(2)) << describe(*status);
  const std::string normalScreen = afterAlternateScreen(run);
  ASSERT_GE(normalScreen.size(), 19u) << run.recentOutput();
  EXPECT_EQ(normalScreen.substr(normalScreen.size() - 19), "not enough memory\r\n");
  EXPECT_TRUE(modesRestored(run));
}

// Resident and data memory of the running program, from /proc: "VmRSS" and "VmData" in kB.
long memoryOf(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

TEST(ProgramEntryTest, AHundredRefusedQuitQuestionsLeaveTheProgramsMemoryUnchanged) {
#if defined(VELTRANE_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the sanitizer keeps freed memory in quarantine";
#endif
  PtySession run(onTerminal(VELTRANE_PROGRAM));
  ASSERT_TRUE(waitForMenu(run));
  const auto round = [&run] {
    run.typeText("q");
    ASSERT_TRUE(run.waitForText(kQuitShown));
    run.typeText("n");
    ASSERT_TRUE(waitForMenu(run));
  };
  for (int i = 0; i < 5; ++i) round();
  const long dataBefore = memoryOf(run.pid(), "VmData");
  const long residentBefore = memoryOf(run.pid(), "VmRSS");
  for (int i = 0; i < 100; ++i) round();
  EXPECT_EQ(memoryOf(run.pid(), "VmData"), dataBefore);
  EXPECT_EQ(memoryOf(run.pid(), "VmRSS"), residentBefore);
  run.sendSignal(SIGTERM);
  run.waitForExit();
}

}  // namespace
}  // namespace veltrane
