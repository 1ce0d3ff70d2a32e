// Line mode from the outside: the program through pipes, and on a terminal that cannot move the
// cursor, answered line by line; its words, its report and its ways out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/program_support.h"
#include "tests/support/picture.h"
#include "tests/support/piped_run.h"

namespace veltrane::e2e {
namespace {

// The points test of 19 points: qualification 4 (12), work experience 3 (3), age 5 (4), no
// funds, sponsor 3 (none), no job offer; then P, a line at the printer prompt, one at the line
// that says where the report went, Enter at the menu and y.
constexpr std::string_view kPointsTestLines = "1\n\n\n4\n3\n5\nn\n3\nn\nP\n\n\n\ny\n";

constexpr std::string_view kTotal = "TOTAL SCORE IS 19, OUT OF A MAXIMUM POSSIBLE 40 POINTS\n";
constexpr std::string_view kVerdict =
    "Oh dear.... Your score is only 19... and that is unlikely\n"
    "to get you in... ever thought about Australia ???\n";

using test_support::PipedRun;

// The program with its input, output and error on pipes, in directory, with a small
// environment (the sanitizers' settings added).
PipedRun runThroughPipes(std::string_view input, const std::string& directory,
                         std::vector<std::string> environment = {}) {
  for (const char* inherited : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = getenv(inherited)) {
      environment.push_back(std::string(inherited) + "=" + value);
    }
  }
  environment.push_back("PATH=/usr/bin:/bin");
  environment.push_back("LC_ALL=C.UTF-8");
  int in[2], out[2], err[2];
  EXPECT_TRUE(test_support::openPipe(in) && test_support::openPipe(out) &&
              test_support::openPipe(err));
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(VELTRANE_PROGRAM), nullptr};
    execve(VELTRANE_PROGRAM, argv, envp.data());
    _exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The answers fit in the pipe: written whole before anything is read.
  EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(in[1]);
  return test_support::collectPipedRun(pid, out[0], err[0], static_cast<int>(kDeadline.count()));
}

// The transcript with the temporary directory it ran in as {dir}, as its golden file has it.
std::string inDirectory(std::string text, const TemporaryDirectory& directory) {
  const std::string path = directory.path().string();
  for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at)) {
    text.replace(at, path.size(), "{dir}");
  }
  return text;
}

bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// Plain text: no escape or other control byte but the line feed (and the carriage return a
// terminal adds), and none of the lines, corners, shades, blocks and marks of the PC screen.
::testing::AssertionResult plainText(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 && byte != '\n' && byte != '\r') {
      return ::testing::AssertionFailure() << "control byte " << int{byte} << " at " << i;
    }
    // U+2190-U+25FF (arrows to geometric shapes) and U+2600-U+266F (faces, suits, notes) are
    // E2 86-99 xx in UTF-8.
    if (byte == 0xE2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x86 && next <= 0x99) {
        return ::testing::AssertionFailure()
               << "a drawing character at " << i << ": " << text.substr(i > 40 ? i - 40 : 0, 80);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The page the full screen prints after the same answers, on xterm.
std::string pageOfTheFullScreen() {
  TemporaryDirectory directory;
  Launch launch;
  launch.program = VELTRANE_PROGRAM;
  launch.directory = directory.path();
  PtySession session(launch);
  EXPECT_TRUE(waitForMenu(session)) << session.report();
  Answers answers;
  answers.qualification = "4";
  answers.experience = "3\r";
  answers.age = "5";
  answers.funds = "n";
  answers.sponsor = "3";
  answers.jobOffer = "n";
  EXPECT_TRUE(answerPointsTest(session, answers));
  session.typeText("P");
  EXPECT_TRUE(session.waitForText("CHECK PRINTER, AND PRESS ENTER")) << session.report();
  session.typeText("\r");
  EXPECT_TRUE(session.waitForText("PRESS ANY KEY TO CONTINUE")) << session.report();
  session.typeText("\r");
  EXPECT_TRUE(waitForMenu(session)) << session.report();
  EXPECT_TRUE(quitFromMenu(session));
  return readFile(directory.file("veltrane.prn"));
}

// Through pipes, as a script runs it. The whole answer lines, and lines with more after the
// key, give the same session: a one-key question takes the line's first character.
TEST(ProgramLineModeTest, APointsTestThroughPipesSaysEveryScreenAndPrintsThePage) {
  const std::string fullScreenPage = pageOfTheFullScreen();
  ASSERT_FALSE(fullScreenPage.empty());
  const struct {
    const char* name;
    std::string_view lines;
  } cases[] = {
      {"one key a line", kPointsTestLines},
      {"words after the keys",
       "1 run the test\ngo on\nstart\n4 a degree\n3\n5 forty-one\nno\n3 none\nnot yet\n"
       "Print it\nready\nfine\n\nyes, quit\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    const PipedRun run = runThroughPipes(c.lines, directory.path());
    EXPECT_TRUE(exitedWith(run.status, 0)) << run.status << "\n" << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(matchesGoldenText(inDirectory(run.output, directory), "lines_points_test.txt"));
    EXPECT_NE(run.output.find(kTotal), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(kVerdict), std::string::npos) << run.output;
    EXPECT_TRUE(plainText(run.output));
    EXPECT_EQ(readFile(directory.file("veltrane.prn")), fullScreenPage);
  }
}

// Funds of y with two further blocks, and a print command that fails: each question is said
// once (its answer after it is no reason to say it again), the yes-or-no questions with their
// keys, and the failure's message whole on one line, its prompt once; the results come back,
// and a line there goes on to the menu.
TEST(ProgramLineModeTest, AFailingPrintSaysItsMessageWholeAndEveryQuestionOnce) {
  TemporaryDirectory directory;
  const PipedRun run = runThroughPipes(
      "1\n\n\n4\n3\n5\ny\n2\n3\ny\nP\n\n\n\n\ny\n", directory.path(),
      {"VELTRANE_PRINTER=|cat >/dev/null; echo 'lp: Error - The printer or class does not "
       "exist.' >&2; exit 1"});
  EXPECT_TRUE(exitedWith(run.status, 0)) << run.status << "\n" << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(matchesGoldenText(run.output, "lines_failing_print.txt"));
  EXPECT_TRUE(plainText(run.output));
}

TEST(ProgramLineModeTest, TheEndOfTheInputEndsTheProgramWithOneLine) {
  TemporaryDirectory directory;
  const PipedRun run = runThroughPipes("1\n\n", directory.path());
  EXPECT_TRUE(exitedWith(run.status, 1)) << run.status;
  EXPECT_EQ(run.errors, "veltrane: end of input\n");
  EXPECT_TRUE(run.output.ends_with("Just hit ENTER to start\n")) << run.output;
}

// On a pseudo-terminal of type dumb: the terminal's own line editing and echo, each line typed
// once its prompt shows, as a person answers.
TEST(ProgramLineModeTest, APointsTestOnADumbTerminalIsTypedLineByLine) {
  TemporaryDirectory directory;
  Launch launch;
  launch.program = VELTRANE_PROGRAM;
  launch.term = "dumb";
  launch.directory = directory.path();
  PtySession session(launch);
  const struct {
    const char* prompt;
    const char* typed;
  } steps[] = {
      {"Please choose 1 to 6 above, or ENTER to quit", "1"},
      {"Just hit ENTER to continue", ""},
      {"Just hit ENTER to start", ""},
      {"Please enter 1 to 5 above....", "4"},
      {"Please enter 1 to 10 above....", "3"},
      {"Please enter 1 to 6 above....", "5"},
      {"Do you have at least NZ $ 100,000 settlement funds ? (y for yes, any other key for no)",
       "n"},
      {"Please enter 1 to 3 above....", "3"},
      {"Do you have an offer of skilled employment ? (y for yes, any other key for no)", "n"},
      {"Press P to print data, or ENTER to continue", "P"},
      {"CHECK PRINTER, AND PRESS ENTER", ""},
      {"PRESS ANY KEY TO CONTINUE", ""},
      {"Please choose 1 to 6 above, or ENTER to quit", ""},
      {"DO YOU REALLY WANT TO QUIT ? (y for yes, any other key for no)", "y"},
  };
  for (const auto& step : steps) {
    // The terminal writes each line as the program said it, ending in a carriage return and a
    // line feed.
    const std::string line = std::string(step.prompt) + "\r\n";
    ASSERT_TRUE(session.waitFor([&] { return session.recentOutput().ends_with(line); }))
        << "no \"" << step.prompt << "\"\n"
        << session.recentOutput();
    session.typeText(std::string(step.typed) + "\r");
  }
  const std::optional<ExitStatus> status = session.waitForExit();
  ASSERT_TRUE(status) << session.report();
  EXPECT_TRUE(status->exitedWith(0)) << describe(*status);
  EXPECT_EQ(session.errorOutput(), "");
  const std::string& shown = session.recentOutput();
  EXPECT_NE(shown.find("TOTAL SCORE IS 19, OUT OF A MAXIMUM POSSIBLE 40 POINTS\r\n"),
            std::string::npos)
      << shown;
  EXPECT_TRUE(shown.ends_with("Be seeing you !!\r\n")) << shown;
  EXPECT_TRUE(plainText(shown));
  EXPECT_EQ(readFile(directory.file("veltrane.prn")), pageOfTheFullScreen());
  EXPECT_EQ(session.modes().c_lflag & (ICANON | ECHO),
            session.initialModes().c_lflag & (ICANON | ECHO));
}

// On a terminal, lines typed while a print command runs were meant for no question: they are
// dropped, so the failure's message waits for a line of its own, and the results come after
// it. A line that starts with Escape ends a long wait as a report not printed.
TEST(ProgramLineModeTest, LinesTypedWhileAReportIsDeliveredAreDropped) {
  const struct {
    const char* name;
    const char* command;
    const char* typed;
    const char* message;
  } cases[] = {
      {"Enter twice, then the command fails",
       "cat >/dev/null; : > started; sleep 2; echo printer jammed >&2; exit 1", "\r\r",
       "Report not printed: command failed\r\nprinter jammed\r\nPRESS ANY KEY TO CONTINUE\r\n"},
      {"Escape", "cat >/dev/null; : > started; exec sleep 30", "x\r\x1b\r",
       "Report not printed: stopped\r\nPRESS ANY KEY TO CONTINUE\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    Launch launch;
    launch.program = VELTRANE_PROGRAM;
    launch.term = "dumb";
    launch.directory = directory.path();
    launch.environment = {std::string("VELTRANE_PRINTER=|") + c.command};
    PtySession session(launch);
    const auto shows = [&session](const std::string& text) {
      return session.waitFor([&] { return session.recentOutput().ends_with(text); });
    };
    for (const char* line : {"1", "", "", "4", "3", "5", "n", "3", "n", "P"}) {
      ASSERT_TRUE(shows("\r\n")) << session.recentOutput();
      ASSERT_TRUE(session.waitForQuiet(Milliseconds(100)));
      session.typeText(std::string(line) + "\r");
    }
    ASSERT_TRUE(shows("CHECK PRINTER, AND PRESS ENTER\r\n")) << session.recentOutput();
    session.typeText("\r");
    ASSERT_TRUE(session.waitFor([&] { return std::filesystem::exists(directory.file("started")); }))
        << session.recentOutput();
    session.typeText(c.typed);
    EXPECT_TRUE(shows(c.message)) << session.recentOutput();
    EXPECT_TRUE(session.waitForQuiet(Milliseconds(500)));
    EXPECT_TRUE(session.recentOutput().ends_with(c.message)) << session.recentOutput();
    session.typeText("\r");
    EXPECT_TRUE(shows("Press P to print data, or ENTER to continue\r\n")) << session.recentOutput();
  }
}

TEST(ProgramLineModeTest, CtrlCOnATerminalEndsTheProgramAtOnce) {
  Launch launch;
  launch.program = VELTRANE_PROGRAM;
  launch.term = "dumb";
  PtySession session(launch);
  ASSERT_TRUE(session.waitForText("Please choose 1 to 6 above, or ENTER to quit"))
      << session.report();
  session.typeText("1\r");
  ASSERT_TRUE(session.waitForText("Just hit ENTER to continue")) << session.report();
  session.typeControl('c');
  const std::optional<ExitStatus> status = session.waitForExit();
  ASSERT_TRUE(status) << session.report();
  EXPECT_TRUE(status->killedBy(SIGINT)) << describe(*status);
}

// A stop signal in line mode, sent to the job or made of Ctrl-Z by the terminal: the program
// stops at once with the terminal as it was (line mode never changes it), and once continued
// it takes the next line where it was.
TEST(ProgramLineModeTest, AStopOnATerminalStopsTheJobAndItGoesOnOnceContinued) {
  const struct {
    const char* name;
    std::function<void(PtySession&)> stop;
  } cases[] = {
      {"kill -TSTP to the job", [](PtySession& s) { s.sendSignalToGroup(SIGTSTP); }},
      {"Ctrl-Z typed", [](PtySession& s) { s.typeControl('z'); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch;
    launch.program = VELTRANE_PROGRAM;
    launch.term = "dumb";
    launch.asJob = true;
    PtySession session(launch);
    const auto shows = [&session](const std::string& line) {
      return session.waitFor([&] { return session.recentOutput().ends_with(line + "\r\n"); });
    };
    ASSERT_TRUE(shows("Please choose 1 to 6 above, or ENTER to quit")) << session.recentOutput();
    c.stop(session);
    ASSERT_TRUE(session.waitFor([&] { return session.groupStopped(); })) << session.report();
    EXPECT_EQ(session.modes().c_lflag & (ICANON | ECHO | ISIG),
              session.initialModes().c_lflag & (ICANON | ECHO | ISIG));
    session.sendSignalToGroup(SIGCONT);
    session.typeText("1\r");
    EXPECT_TRUE(shows("Just hit ENTER to continue")) << session.recentOutput();
  }
}

// The map in words, as a listener can follow it: the title and facts, each island with its
// cities from north to south, each city with its size, then the prompt.
TEST(ProgramLineModeTest, TheMapSaysEachIslandWithItsCitiesAndTheirSizes) {
  TemporaryDirectory directory;
  const PipedRun run = runThroughPipes("6\n\n\ny\n", directory.path());
  EXPECT_TRUE(exitedWith(run.status, 0)) << run.status << "\n" << run.errors;
  EXPECT_TRUE(matchesGolden(run.output, "lines_map.txt"));
  EXPECT_TRUE(plainText(run.output));
  // Every city of the map's data, with the words of its size, in its island's part.
  std::istringstream cities(readFile(VELTRANE_MAP_CITIES));
  const char* const sizes[] = {"", "over 300,000 people", "100,000 to 300,000 people",
                               "under 100,000 people"};
  const std::size_t south = run.output.find("\nSouth Island\n");
  ASSERT_NE(south, std::string::npos) << run.output;
  int count = 0;
  for (std::string line; std::getline(cities, line);) {
    std::istringstream fields(line);
    std::string name;
    double longitude = 0;
    double latitude = 0;
    int size = 0;
    std::getline(fields, name, '\t');
    fields >> longitude >> latitude >> size;
    ASSERT_TRUE(size >= 1 && size <= 3) << line;
    const std::size_t said = run.output.find("\n" + name + ", " + sizes[size] + "\n");
    EXPECT_NE(said, std::string::npos) << name << "\n" << run.output;
    // The data's cities of the South Island lie south of 41 degrees south and west of Cook
    // Strait, at 174.5 degrees east.
    EXPECT_EQ(said > south, latitude < -41 && longitude < 174.5) << name;
    ++count;
  }
  EXPECT_EQ(count, 12);
}

// Each companion program in line mode: its first page in words, the next page after an empty
// line, and the menu again after a line that starts with q.
TEST(ProgramLineModeTest, EachCompanionReadsItsPagesAndQGoesBackToTheMenu) {
  const struct {
    const char* item;
    const char* firstWords;   // of its first page
    const char* secondWords;  // after an empty line: its second page, or the map as it was
    const char* leave;
  } cases[] = {
      {"2", "Veltrane - Immigration Information\nIMMIGRATION INFORMATION\n", "Page 2 of 13 ", "q"},
      {"3", "NEW ZEALAND FAQ", "Page 2 of ", "Q"},
      {"4", "NEW ZEALAND FAQ", "Page 2 of ", "quit"},
      {"5", "Veltrane - New Zealand FAQ from the Internet FAQ archive\n", "Page 2 of 9 ", "q"},
      {"6",
       "NEW ZEALAND\nPopulation: 3.3 million\nArea: 103,500 square miles\nNorth Island\n"
       "Auckland, over 300,000 people\n",
       "Press ENTER, ESC or Q to return to the menu\n\nPress ENTER, ESC or Q to return to the "
       "menu\n",
       "q"},
  };
  constexpr std::string_view kMenuPrompt = "Please choose 1 to 6 above, or ENTER to quit\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    TemporaryDirectory directory;
    // The map goes back at an empty line (Enter) already: x, an ignored key, comes first.
    const std::string second = std::string_view(c.item) == "6" ? "x\n" : "\n";
    const PipedRun run = runThroughPipes(std::string(c.item) + "\n" + second + c.leave + "\n\ny\n",
                                         directory.path());
    EXPECT_TRUE(exitedWith(run.status, 0)) << run.status << "\n" << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::string& words = run.output;
    const std::size_t menu = words.find(kMenuPrompt);
    const std::size_t first = words.find(c.firstWords, menu);
    const std::size_t next = words.find(c.secondWords, first);
    const std::size_t back = words.find(kMenuPrompt, next);
    EXPECT_NE(menu, std::string::npos) << words;
    EXPECT_NE(first, std::string::npos) << words;
    EXPECT_NE(next, std::string::npos) << words;
    EXPECT_NE(back, std::string::npos) << words;
    // The menu in words again, whole, after the companion.
    EXPECT_NE(words.find("[1] RUN the test\n", next), std::string::npos) << words;
    EXPECT_TRUE(words.ends_with("Be seeing you !!\n")) << words;
    EXPECT_TRUE(plainText(words));
  }
}

}  // namespace
}  // namespace veltrane::e2e

namespace veltrane::e2e {
namespace {

// Output that goes nowhere is not success: to a full disk or a closed standard output the
// program ends at its next wait with a line saying so and status 1; a reader that goes away
// (head -c 10) ends it quietly by SIGPIPE, as any program in a pipeline ends.
TEST(ProgramLineModeTest, LostOutputEndsTheProgram) {
  enum class Output { kFull, kClosed, kReaderGone };
  const struct {
    const char* name;
    Output output;
    const char* said;  // on standard error; empty: nothing
  } cases[] = {
      {"to /dev/full", Output::kFull,
       "veltrane: cannot write to standard output: No space left on device\n"},
      {"to a closed standard output", Output::kClosed,
       "veltrane: cannot write to standard output: Bad file descriptor\n"},
      {"into a reader that goes away", Output::kReaderGone, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    int in[2], out[2], err[2];
    ASSERT_TRUE(test_support::openPipe(in) && test_support::openPipe(out) &&
                test_support::openPipe(err));
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(err[1], STDERR_FILENO);
      if (c.output == Output::kFull) {
        dup2(open("/dev/full", O_WRONLY | O_CLOEXEC), STDOUT_FILENO);
      } else if (c.output == Output::kClosed) {
        close(STDOUT_FILENO);
      } else {
        dup2(out[1], STDOUT_FILENO);
      }
      if (chdir(directory.path().c_str()) != 0) _exit(126);
      for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
      char* argv[] = {const_cast<char*>(VELTRANE_PROGRAM), nullptr};
      char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>("LC_ALL=C.UTF-8"),
                      nullptr};
      execve(VELTRANE_PROGRAM, argv, envp);
      _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (c.output == Output::kReaderGone) {
      // The reader takes the first ten bytes of the menu, as head -c 10 does, and goes; then
      // the program is answered, and writes again.
      std::string taken(10, '\0');
      ASSERT_EQ(read(out[0], taken.data(), taken.size()), 10);
      EXPECT_EQ(taken, "Veltrane\n[");
    }
    ::close(out[0]);
    ASSERT_EQ(write(in[1], "\ny\n", 3), 3);
    ::close(in[1]);
    // Nothing more is read from standard output: in its place, a stream at its end.
    const PipedRun run = test_support::collectPipedRun(pid, open("/dev/null", O_RDONLY | O_CLOEXEC),
                                                       err[0], static_cast<int>(kDeadline.count()));
    if (c.output == Output::kReaderGone) {
      EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGPIPE) << run.status;
    } else {
      EXPECT_TRUE(exitedWith(run.status, 1)) << run.status;
    }
    EXPECT_EQ(run.errors, c.said);
  }
}

}  // namespace
}  // namespace veltrane::e2e
