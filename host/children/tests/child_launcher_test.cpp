/*
 * Exercises the path from a program path and command tail to a finished child. The pair is packed
 * into fixed-size storage, turned into an argument list for a shell, and run with the terminal
 * handed over and taken back; exit code or signal ends up in one 16-bit result. The earlier tests
 * stop at the storage or the argument list, while the RunChildProgram tests run real scripts from
 * temporary directories and judge them by their results and the files they leave. Several tests
 * change the current directory, environment, signal state or standard output of the whole process,
 * so they must not run side by side in one process. Some read /proc and so need Linux.
 */
#include "host/children/child_launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "shell/launcher.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"

namespace veltrane {

// GoogleTest finds this by argument-dependent lookup when it prints a mismatch, so it has to stand
// in the namespace of ChildOutcome; inside the unnamed namespace below it would not be found that
// way.
void PrintTo(const ChildOutcome& outcome, std::ostream* out) {
  *out << outcome.result;
  if (outcome.failure)
    *out << " (" << outcome.failure->program << ": " << outcome.failure->reason << ")";
}

namespace {

namespace fs = std::filesystem;
using launch::HostPaths;

using test_support::readFile;
using test_support::ScopedCwd;
using test_support::ScopedEnv;
using test_support::TemporaryDirectory;

// The last argument makes the file executable. Bodies give only the commands, since the
// interpreter line and the final newline are added here.
void writeScript(const std::string& path, const std::string& body) {
  test_support::writeFile(path, "#!/bin/sh\n" + body + "\n", true);
}

// Runs one command tail on a throwaway console and keeps only the result word. Tests that care
// about the failure or the hand-over counts call runChildProgram themselves. The function shares
// its name with the namespace, which works because a name before "::" is looked up among
// namespaces and types only, never functions.
std::int16_t launch(const char* tail, const HostPaths& paths) {
  MemoryTerminal terminal;
  Console console(terminal);
  return launch::runChildProgram(console, "\\command.com", tail, paths).result;
}

// The boundary is 126 characters: the length goes to byte 0, the characters to bytes 1 to 126 and
// the carriage return to byte 127. One character more has to be refused.
TEST(LaunchStorage, CommandTailIsLengthCharactersAndCarriageReturn) {
  struct Case {
    const char* tail;
    bool fits;
  };
  const std::string longest(126, 'x');
  const std::string tooLong(127, 'x');
  // The cases hold bare pointers into longest and tooLong, so both strings have to outlive the
  // loop.
  for (const Case& c : {Case{"/cvelinf.com", true}, Case{"/cvelqa1.com", true}, Case{"", true},
                        Case{longest.c_str(), true}, Case{tooLong.c_str(), false}}) {
    SCOPED_TRACE(c.tail);
    launch::CommandTail tail;
    // A filler that is neither a length nor a terminator used here shows up bytes that were never
    // written. For the empty tail, bytes 0 and 1 must change from 0xAA to 0 and 13.
    tail.fill(0xAA);
    ASSERT_EQ(launch::buildCommandTail(c.tail, tail), c.fits);
    // After a refusal the contents of the buffer are not part of what is checked.
    if (!c.fits) continue;
    const std::size_t length = std::string_view(c.tail).size();
    EXPECT_EQ(tail[0], length);
    EXPECT_EQ(std::string(tail.begin() + 1, tail.begin() + 1 + static_cast<long>(length)), c.tail);
    EXPECT_EQ(tail[length + 1], 13);
  }
}

// With 44 characters in positions 0 to 43 the terminating zero falls on index 44, so the array
// needs room for 45. A path of 45 characters and a null path are both refused rather than cut
// short.
TEST(LaunchStorage, ProgramPathHoldsFortyFourCharacters) {
  launch::LaunchStorage storage;
  const std::string longest(44, 'p');
  ASSERT_TRUE(launch::fillLaunchStorage(longest.c_str(), "/cvelinf.com", storage));
  EXPECT_EQ(std::string(storage.path.data()), longest);
  EXPECT_EQ(storage.path[44], '\0');
  EXPECT_FALSE(launch::fillLaunchStorage(std::string(45, 'p').c_str(), "", storage));
  EXPECT_FALSE(launch::fillLaunchStorage(nullptr, "", storage));
}

// The argument list that one build leaves, as strings.
std::optional<std::vector<std::string>> hostCommand(const char* path, const char* tail,
                                                    const HostPaths& paths) {
  // EXPECT_TRUE is used because the ASSERT forms return without a value and do not compile in a
  // function that returns one. A storage that cannot be filled therefore marks the test as failed,
  // but the build still runs. An empty result means that build refused the command.
  launch::LaunchStorage storage;
  EXPECT_TRUE(launch::fillLaunchStorage(path, tail, storage));
  launch::HostArguments arguments(paths);
  if (!arguments.build(storage)) return std::nullopt;
  std::vector<std::string> list;
  // The strings are copied out because the argument list and the storage both end with this
  // function.
  for (char* const* argument = arguments.get(); *argument != nullptr; ++argument) {
    list.emplace_back(*argument);
  }
  return list;
}

TEST(HostCommand, CommandInterpreterAndSwitchMapToShell) {
  struct Case {
    const char* path;
    const char* tail;
    std::optional<std::vector<std::string>> expected;
  };
  // The files have to exist even though nothing is run here: a companion name whose file is absent
  // makes the build fail instead of yielding a command.
  TemporaryDirectory companions;
  for (const char* name : {"velinf.com", "velqa1.com", "velgeo.exe"}) {
    writeScript(companions.file(name), "exit 0");
  }
  const HostPaths paths{"/bin/sh", companions.path().string()};
  // A companion alone takes the interpreter's place.
  const auto at = [&](const char* name) { return "exec '" + companions.file(name) + "'"; };
  using Args = std::vector<std::string>;
  // The program path is matched without regard to case, and so is the switch, which may have
  // spaces before it. Those spaces vanish, but text after the switch is kept: "  /C velqa1.com"
  // gives one space and then the exec command. A tail without the switch starts the interpreter
  // with no command at all, and any path other than the interpreter's own gives nothing, even that
  // of a companion.
  const Case cases[] = {
      {"\\command.com", "/cvelinf.com", Args{"/bin/sh", "-c", at("velinf.com")}},
      {"\\command.com", "/cvelgeo.exe", Args{"/bin/sh", "-c", at("velgeo.exe")}},
      {"\\COMMAND.COM", "  /C velqa1.com", Args{"/bin/sh", "-c", " " + at("velqa1.com")}},
      {"\\command.com", "/cexit 3", Args{"/bin/sh", "-c", "exit 3"}},
      {"\\command.com", "", Args{"/bin/sh"}},
      {"\\command.com", "velinf.com", Args{"/bin/sh"}},
      {"\\velinf.com", "/cvelinf.com", std::nullopt},
      {"/bin/sh", "/cvelinf.com", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.tail);
    EXPECT_EQ(hostCommand(c.path, c.tail, paths), c.expected);
  }
}

// A companion's name becomes its absolute path, quoted so that the interpreter reads every byte
// of the directory's name as it is; a name the directory does not hold stays as it was, unless
// it names a companion, which is then not started.
TEST(HostCommand, CompanionNameBecomesItsQuotedPathInTheCompanionDirectory) {
  TemporaryDirectory root;
  struct Case {
    std::string directory;
    std::string quoted;  // how the directory appears in the command
  };
  const std::string base = root.path().string();
  // Inside single quotes a shell takes every byte literally except the single quote itself. That
  // one is written as '\'' (close, escaped quote, reopen), so it's becomes it'\''s while $,
  // backquotes, backslashes and newlines stay untouched.
  const Case cases[] = {
      {base + "/plain", base + "/plain"},
      {base + "/a:b/libexec", base + "/a:b/libexec"},
      {base + "/it's $(here) \\ `x` *; \"q\"", base + "/it'\\''s $(here) \\ `x` *; \"q\""},
      {base + "/new\nline\x01\xff", base + "/new\nline\x01\xff"},
  };
  using Args = std::vector<std::string>;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    fs::create_directories(c.directory);
    writeScript(c.directory + "/velinf.com", "exit 0");
    std::ofstream(c.directory + "/notes.txt") << "not a program\n";
    const HostPaths paths{"/bin/sh", c.directory};
    const std::string resolved = "'" + c.quoted + "/velinf.com'";
    // Alone, the companion takes the interpreter's place.
    EXPECT_EQ(hostCommand("\\command.com", "/cvelinf.com", paths),
              (Args{"/bin/sh", "-c", "exec " + resolved}));
    // Blanks around the name are kept, and trailing ones do not count as arguments, so the
    // companion still stands alone and gets exec.
    EXPECT_EQ(hostCommand("\\command.com", "/c velinf.com  ", paths),
              (Args{"/bin/sh", "-c", " exec " + resolved + "  "}));
    // With arguments after it the companion is no longer alone: its name is still replaced by the
    // quoted path, but no exec is put in front, and the spacing of the arguments is preserved.
    EXPECT_EQ(hostCommand("\\command.com", "/c  velinf.com --all  x", paths),
              (Args{"/bin/sh", "-c", "  " + resolved + " --all  x"}));
    // None of these is rewritten, although notes.txt does exist in the directory and the last one
    // leads to a real companion when the directory lies directly under base.
    for (const char* other : {"notes.txt", "..", "../plain/velinf.com"}) {
      EXPECT_EQ(hostCommand("\\command.com", (std::string("/c") + other).c_str(), paths),
                (Args{"/bin/sh", "-c", other}));
    }
    // Only velinf.com was written, so this known companion is missing and the whole build is
    // refused; the bare name is not left for the shell to search for.
    EXPECT_EQ(hostCommand("\\command.com", "/cvelqa1.com", paths), std::nullopt);
  }
  // A relative companion directory is never looked in: the companion is not started.
  const ScopedCwd cwd(root.path());
  // The first case left plain/velinf.com under root, now the current directory. The file could be
  // found, so the refusal comes from the path being relative.
  EXPECT_EQ(hostCommand("\\command.com", "/cvelinf.com", {"/bin/sh", "plain"}), std::nullopt);
}

// Whatever the companion directory is called, the interpreter runs the companion there, finds
// the command's arguments as they were given, and never one of the same name elsewhere.
TEST(RunChildProgram, CompanionRunsFromADirectoryOfAnyName) {
  TemporaryDirectory root;
  TemporaryDirectory work;
  const ScopedCwd cwd(work.path());
  // The leading "." makes a search that kept PATH as it is find the planted script in the current
  // directory.
  const ScopedEnv path("PATH", ".:/usr/bin:/bin");
  for (const std::string name : {"a:b", "it's $(touch x) `y`", "sp ace;*"}) {
    SCOPED_TRACE(name);
    // Each name breaks a different mistake: a colon splits a search path, and an unquoted $(touch
    // x) would create x in the current directory, which is checked below.
    const std::string directory = root.file(name);
    fs::create_directories(directory);
    // The shell's printf repeats its format for each argument, so the file lists $0 and every
    // argument, each closed by a bar. It is written beside the script, found through $0, which
    // must therefore be the full path.
    writeScript(directory + "/velinf.com",
                "printf '%s|' \"$0\" \"$@\" > \"$(dirname \"$0\")/ran\"");
    // What splitting the directory at its colon, or a search of ".", would find.
    fs::create_directories(work.file("b"));
    // Splitting "a:b" at its colon leaves the relative directory b, which resolves to this planted
    // script under the current directory.
    writeScript(work.file("b/velinf.com"), "touch " + (work.file("ran-planted")));
    writeScript(work.file("velinf.com"), "touch " + (work.file("ran-planted")));
    // The inner quotes have to reach the shell unchanged: it then passes two arguments, "one" and
    // "two three", instead of three.
    EXPECT_EQ(launch("/cvelinf.com one 'two three'", {"/bin/sh", directory}), 0);
    EXPECT_EQ(readFile(directory + "/ran"), directory + "/velinf.com|one|two three|");
    EXPECT_FALSE(fs::exists(work.file("ran-planted")));
    EXPECT_FALSE(fs::exists(work.file("x")));
  }
}

// The choice depends on whether a companion lies next to the program. Neither the veltrane files
// nor the libexec directory is created here, so the answer is worked out from the path and does
// not promise that the directory exists.
TEST(CompanionDirectory, BesideTheProgramInTheBuildTreeElseLibexec) {
  TemporaryDirectory root;
  fs::create_directories(root.path() / "build" / "bin");
  fs::create_directories(root.path() / "usr" / "bin");
  writeScript(root.file("build/bin/velinf.com"), "exit 0");
  EXPECT_EQ(launch::companionDirectoryFor(root.file("build/bin/veltrane")), root.file("build/bin"));
  EXPECT_EQ(launch::companionDirectoryFor(root.file("usr/bin/veltrane")),
            root.file("usr/libexec/veltrane"));
}

// An exit code fills the low byte with the high byte zero. For a child ended by a signal the low
// byte is the signal number and the high byte is 1 for SIGINT and 2 for the others tried: SIGTERM,
// number 15, gives 2 * 256 + 15 = 527, and SIGINT, number 2, gives 258.
TEST(RunChildProgram, ResultWordsFromExitCodesAndSignals) {
  struct Case {
    const char* tail;
    std::int16_t expected;
  };
  // No command below names a companion, so the empty companion directory does not matter.
  const HostPaths paths{"/bin/sh", ""};
  const Case cases[] = {
      {"/cexit 0", 0},
      {"/cexit 3", 3},
      {"/cexit 255", 255},
      {"/ckill -TERM $$", 2 << 8 | SIGTERM},
      {"/ckill -KILL $$", 2 << 8 | SIGKILL},
      {"/ckill -INT $$", 1 << 8 | SIGINT},
      {"/cno-such-program-here", 127},  // the interpreter ran: its own result, not -1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(launch(c.tail, paths), c.expected);
  }
}

TEST(RunChildProgram, MissingInterpreterGivesMinusOneAtOnce) {
  TemporaryDirectory dir;
  for (const char* name : {"velinf.com", "velqa1.com", "velqa2.com", "velqa3.com", "velgeo.exe"}) {
    writeScript(dir.file(name), "exit 0");
  }
  // All five companions are present and executable, which leaves the interpreter as the only thing
  // that can fail. The failure must therefore name the interpreter and not the companion.
  const HostPaths missing{dir.file("no-such-dir/sh"), dir.path().string()};
  MemoryTerminal terminal;
  Console console(terminal);
  const auto start = std::chrono::steady_clock::now();
  for (const char* tail :
       {"/cvelinf.com", "/cvelqa1.com", "/cvelqa2.com", "/cvelqa3.com", "/cvelgeo.exe"}) {
    const ChildOutcome outcome = launch::runChildProgram(console, "\\command.com", tail, missing);
    EXPECT_EQ(outcome, (ChildOutcome{-1, StartFailure{missing.interpreter, strerror(ENOENT)}}));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // The terminal was handed over before each start failed, so it has to come back each time, or
  // the program would go on without it.
  EXPECT_EQ(terminal.takeBacks(), terminal.handOvers());
  // A path that names no known program, or storage that would overflow, starts nothing.
  EXPECT_EQ(launch::runChildProgram(console, "\\other.exe", "/cexit 0", {"/bin/sh", ""}).result,
            -1);
  // One character over the 126 that a tail can hold, so the command is refused before anything is
  // started.
  EXPECT_EQ(launch::runChildProgram(console, "\\command.com", std::string(127, 'x').c_str(),
                                    {"/bin/sh", ""})
                .result,
            -1);
  // Still the five from the loop: the two refused calls never touched the terminal.
  EXPECT_EQ(terminal.handOvers(), 5);
}

// A companion that its directory does not hold ready to run is not looked for elsewhere, and
// nothing starts: the terminal stays the program's, and the failure says which and why. One
// that the interpreter could not run all the same is said as well.
TEST(RunChildProgram, CompanionNotReadyStartsNothingAndSaysWhichAndWhy) {
  TemporaryDirectory root;
  const std::string ready = root.file("ready");
  fs::create_directories(ready);
  writeScript(ready + "/velinf.com", "exit 0");
  const std::string absent = root.file("absent");
  fs::create_directories(absent);
  const std::string notRunnable = root.file("not-runnable");
  fs::create_directories(notRunnable);
  // Written without execute permission, which is what leads to the EACCES text expected below.
  test_support::writeFile(notRunnable + "/velinf.com", "#!/bin/sh\n", false);
  const std::string folder = root.file("folder");
  // A directory usually carries execute permission too, so a permission check alone would accept
  // it; the separate reason shows that the kind of file is looked at as well.
  fs::create_directories(folder + "/velinf.com");
  const std::string broken = root.file("broken");
  fs::create_directories(broken);
  // This file exists and is executable, so it passes the checks made beforehand and fails only
  // when the system tries to run it. That is why its case counts one hand-over where the other
  // failures count none.
  test_support::writeFile(broken + "/velgeo.exe", "#!/no/such/interpreter\n", true);
  struct Case {
    std::string directory;
    const char* tail;
    ChildOutcome expected;
    int handOvers;
  };
  // Status 127 is reported as -1 with a reason when the command was a companion, while the same
  // status from an ordinary command stays 127, as ResultWordsFromExitCodesAndSignals shows. An
  // outcome written with a number alone expects no failure.
  const Case cases[] = {
      {ready, "/cvelinf.com", {0}, 1},
      {"",
       "/cvelinf.com",
       {-1, StartFailure{"velinf.com", "the folder of the companion programs was not found"}},
       0},
      {absent, "/cvelqa2.com", {-1, StartFailure{"velqa2.com", "not found in " + absent}}, 0},
      {notRunnable, "/cvelinf.com", {-1, StartFailure{"velinf.com", strerror(EACCES)}}, 0},
      {folder,
       "/cvelinf.com",
       {-1, StartFailure{"velinf.com", "not a program file: " + folder + "/velinf.com"}},
       0},
      {broken,
       "/cvelgeo.exe",
       {-1, StartFailure{"velgeo.exe", "the system could not run it (status 127)"}},
       1},
      {absent, "/cexit 4", {4}, 1},  // not a companion: the interpreter's own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory + " " + c.tail);
    // A fresh terminal for each case, so the counts start at zero.
    MemoryTerminal terminal;
    Console console(terminal);
    EXPECT_EQ(launch::runChildProgram(console, "\\command.com", c.tail, {"/bin/sh", c.directory}),
              c.expected);
    EXPECT_EQ(terminal.handOvers(), c.handOvers);
    EXPECT_EQ(terminal.takeBacks(), c.handOvers);
  }
}

TEST(RunChildProgram, FiveLaunchesInARowEachRunTheirChild) {
  TemporaryDirectory companions;
  const char* names[] = {"velinf.com", "velqa1.com", "velqa2.com", "velqa3.com", "velgeo.exe"};
  for (const char* name : names) {
    // Each script appends its name to one shared log, so the file proves both that every child ran
    // once and that they ran in order.
    writeScript(companions.file(name),
                std::string("echo ") + name + " >> \"$(dirname \"$0\")/log\"");
  }
  MemoryTerminal terminal;
  Console console(terminal);
  // Gives the console something not yet on the terminal, so that the comparison at the end can
  // tell whether it was presented.
  console.putAttrText("left by the menu", attr::kYellow);
  const HostPaths paths{"/bin/sh", companions.path().string()};
  std::string expected;
  for (const char* name : names) {
    const std::string tail = std::string("/c") + name;
    EXPECT_EQ(launch::runChildProgram(console, "\\command.com", tail.c_str(), paths).result, 0)
        << name;
    expected += std::string(name) + "\n";
  }
  EXPECT_EQ(readFile(companions.file("log")), expected);
  EXPECT_EQ(terminal.handOvers(), 5);
  EXPECT_EQ(terminal.takeBacks(), 5);
  EXPECT_EQ(terminal.shown(), console.screen());  // presented before the hand-over
}

TEST(RunChildProgram, ChildSeesTheEnvironmentWithCompanionsFirstInPath) {
  TemporaryDirectory companions;
  writeScript(companions.file("velinf.com"), "env > \"$(dirname \"$0\")/env\"");
  const ScopedEnv mark("VELTRANE_TEST_MARK", "kept as it was");
  // The ".", the relative entry and the empty ones, including that after the last colon, have to
  // go. What remains is /usr/bin:/bin, with the companion directory put in front.
  const ScopedEnv path("PATH", ".::/usr/bin:relative/bin:/bin:");
  EXPECT_EQ(launch("/cvelinf.com", {"/bin/sh", companions.path().string()}), 0);
  const std::string env = readFile(companions.file("env"));
  // The newline at each end makes the match cover a whole line, so neither a longer value nor a
  // variable whose name merely ends the same way can pass.
  EXPECT_NE(env.find("\nVELTRANE_TEST_MARK=kept as it was\n"), std::string::npos) << env;
  EXPECT_NE(env.find("\nPATH=" + companions.path().string() + ":/usr/bin:/bin\n"),
            std::string::npos)
      << env;
}

TEST(RunChildProgram, ProgramOfTheSameNameInTheCurrentDirectoryDoesNotRun) {
  TemporaryDirectory work;
  // The planted script leaves a mark if it runs, which catches it even where the result alone
  // would look right.
  writeScript(work.file("velinf.com"), "touch \"$(dirname \"$0\")/ran-from-cwd\"");
  TemporaryDirectory withCompanion;
  writeScript(withCompanion.file("velinf.com"), "exit 42");
  TemporaryDirectory withoutCompanion;
  const ScopedCwd cwd(work.path());
  const ScopedEnv path("PATH", ".::/usr/bin:/bin");
  struct Case {
    std::string companions;
    std::int16_t expected;
  };
  // The exit code 42 can only come from the real companion. Where the directory lacks it, or no
  // directory is known, the result is -1 and the script in the current directory is still left
  // alone.
  for (const Case& c : {Case{withCompanion.path().string(), 42},
                        Case{withoutCompanion.path().string(), -1}, Case{"", -1}}) {
    SCOPED_TRACE(c.companions);
    EXPECT_EQ(launch("/cvelinf.com", {"/bin/sh", c.companions}), c.expected);
    EXPECT_FALSE(fs::exists(work.file("ran-from-cwd")));
  }
}

// A volatile sig_atomic_t is the type that a signal handler may portably write while the
// interrupted code reads it.
volatile sig_atomic_t interruptsSeen = 0;
extern "C" void countInterrupt(int) { interruptsSeen = interruptsSeen + 1; }

TEST(RunChildProgram, ChildRunsInAGroupOfItsOwnWhereCtrlCEndsOnlyItAndHandlersStayExactly) {
  struct sigaction record {};
  record.sa_handler = countInterrupt;
  sigemptyset(&record.sa_mask);
  // The extra masked signal and SA_NODEFER make this action unlike a default one, so a restore
  // that put back only the handler would be noticed.
  sigaddset(&record.sa_mask, SIGUSR2);
  record.sa_flags = SA_NODEFER;
  struct sigaction savedInt {};
  struct sigaction savedQuit {};
  sigaction(SIGINT, &record, &savedInt);
  sigaction(SIGQUIT, &record, &savedQuit);
  interruptsSeen = 0;

  // The terminal sends Ctrl-C and Ctrl-\ to its foreground group: the child's own (kill 0).
  // The fifth field of the child's stat is its process group.
  const std::int16_t result =
      launch("/cset -- $(cat /proc/$$/stat); [ \"$5\" = $$ ] || exit 9; kill -QUIT 0; kill -INT 0",
             {"/bin/sh", ""});
  // SIGQUIT is sent first and ends the shell, so the SIGINT after it is never sent. A result of 9
  // would mean that the child had no group of its own.
  EXPECT_EQ(result, 2 << 8 | SIGQUIT);
  // Both signals share the handler, so a child left in the test's own group would have raised this
  // count.
  EXPECT_EQ(interruptsSeen, 0);

  for (int signal : {SIGINT, SIGQUIT}) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &countInterrupt) << signal;
    // Only these flags are compared, since the system may report others that the C library adds.
    EXPECT_EQ(now.sa_flags & (SA_NODEFER | SA_RESTART | SA_RESETHAND), SA_NODEFER) << signal;
    EXPECT_TRUE(sigismember(&now.sa_mask, SIGUSR2)) << signal;
  }
  // raise returns only after the handler has run, so the count can be read at once. It has to come
  // before the saved actions are put back, because the default action for SIGINT would end the
  // test program.
  raise(SIGINT);
  EXPECT_EQ(interruptsSeen, 1);
  sigaction(SIGINT, &savedInt, nullptr);
  sigaction(SIGQUIT, &savedQuit, nullptr);
}

// Blocked signals and ignored ones both survive fork and exec, so without a reset in the child
// they would appear in its status. Handlers would not, which is why SIGPIPE is set to be ignored
// here.
TEST(RunChildProgram, ChildStartsWithDefaultSignalsAndEmptyMask) {
  TemporaryDirectory dir;
  sigset_t block, oldMask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigaddset(&block, SIGTERM);
  sigprocmask(SIG_BLOCK, &block, &oldMask);
  struct sigaction ignore {};
  struct sigaction savedPipe {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &savedPipe);

  // The process that reads its own status is grep, started by the shell; it shows the shell's
  // state because it inherits the mask and the ignored signals in turn.
  const std::string tail = "/cgrep -E '^Sig(Blk|Ign)' /proc/self/status > " + (dir.file("status"));
  EXPECT_EQ(launch(tail.c_str(), {"/bin/sh", ""}), 0);

  // The test's own signal state is put back before anything is checked.
  sigaction(SIGPIPE, &savedPipe, nullptr);
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  std::istringstream status(readFile(dir.file("status")));
  std::string label;
  // Starting with all bits set makes an empty status file fail the checks instead of passing as
  // zero.
  std::uint64_t blocked = ~0ull, ignored = ~0ull;
  // The status lists SigBlk before SigIgn, each a label and a hexadecimal mask; std::hex stays in
  // force for the second number.
  status >> label >> std::hex >> blocked >> label >> ignored;
  EXPECT_EQ(blocked, 0u);
  // Signals 32 and 33 belong to the C library, which keeps them out of any program's hands.
  const std::uint64_t programSignals = 0x7FFF'FFFFull | ~0ull << (SIGRTMIN - 1);
  // Bit n - 1 stands for signal n. The constant covers signals 1 to 31, and with SIGRTMIN at 34
  // the shift by 33 covers 34 to 64, leaving out just the two between.
  EXPECT_EQ(ignored & programSignals, 0u) << std::hex << ignored;
}

TEST(RunChildProgram, ChildWritesToTheProgramsOwnOutput) {
  TemporaryDirectory dir;
  const std::string file = dir.file("out");
  // Keeps the real standard output so that it can be put back. Until then anything printed lands
  // in the file, test failures included, so the checks wait until after the restore.
  const int saved = dup(STDOUT_FILENO);
  const int to = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(to, STDOUT_FILENO);
  close(to);
  const std::int16_t result = launch("/cecho from the child", {"/bin/sh", ""});
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(readFile(file), "from the child\n");
}

// Passes null for the one argument of systemHostPaths and still expects a working interpreter. The
// exit code 7 shows that the command really ran, as 0 or -1 would not.
TEST(RunChildProgram, SystemPathsRunTheSystemInterpreter) {
  MemoryTerminal terminal;
  Console console(terminal);
  EXPECT_EQ(launch::runChildProgram(console, "\\command.com", "/cexit 7",
                                    launch::systemHostPaths(nullptr))
                .result,
            7);
  EXPECT_EQ(terminal.handOvers(), 1);
  EXPECT_EQ(terminal.takeBacks(), 1);
}

}  // namespace
}  // namespace veltrane
