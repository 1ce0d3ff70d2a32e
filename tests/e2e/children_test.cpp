// Child programs on the real terminal: the companion programs, and a stand-in that shows what a
// child sees. The stand-in takes velinf.com's place in a copy of the program's directory (the
// program finds its companions beside its own executable).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/program_support.h"
#include "tests/support/pty_checks.h"
#include "tests/support/sanitizers.h"

namespace veltrane::e2e {
namespace {

TEST_P(ProgramTest, EachCompanionProgramOpensAndLeadsBackToTheMenu) {
  const std::vector<std::pair<std::string, std::string>> companions = {
      {"2", " Page 1 of "},
      {"3", " Page 1 of "},
      {"4", " Page 1 of "},
      {"5", " Page 1 of "},
      {"6", "Population: 3.3 million"},
  };
  auto session = startedAtMenu(program());
  for (const auto& [key, shows] : companions) {
    SCOPED_TRACE("menu item " + key);
    session->typeText(key);
    ASSERT_TRUE(session->waitFor([&, &shows = shows] {
      return !atMenu(*session) && session->contains(shows);
    })) << session->report();
    // Every cell of the companion's screen in colours of its own, once it is all drawn.
    ASSERT_TRUE(session->waitForQuiet()) << session->report();
    EXPECT_TRUE(noDefaultColours(*session));
    session->typeKey(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(menuBackIntact(*session));
  }
  EXPECT_TRUE(quitFromMenu(*session));
  EXPECT_TRUE(terminalRestored(*session));
}

// Where the system tells nothing of where the program is (no /proc: an empty folder mounted over
// it, in a mount namespace of the program's own), the program finds its companions from its
// argv[0], a bare name that the shell found in PATH. Menu items 2 to 6 each start their companion;
// one that is missing is named on a panel with why, and a key goes back to the menu.
TEST(ProgramWithoutProcTest, FindsItsCompanionsFromArgvZeroAndSaysWhichIsMissing) {
  if (std::system("unshare --mount true 2>/dev/null") != 0) {
    GTEST_SKIP() << "no mount namespace here: unshare --mount is refused (it needs root)";
  }
  // The sanitizers read their options, and the leak check the program's threads, from /proc: it
  // stays in their build, whose host takes the portable paths, which never look at it.
#if defined(VELTRANE_ADDRESS_SANITIZER)
#if !defined(VELTRANE_PORTABLE)
  GTEST_SKIP() << "the sanitizers need /proc, and this build's host would read it";
#endif
  const std::string hideProc;
#else
  const std::string hideProc = "mount --bind \"$1\" /proc && ";
#endif
  TemporaryDirectory directory;
  const std::string empty = directory.file("empty");
  const std::string alone = directory.file("alone");
  std::filesystem::create_directories(empty);
  std::filesystem::create_directories(alone);
  // A copy of the program with every companion but the map beside it.
  for (const char* file : {VELTRANE_PROGRAM, VELINF, VELQA1, VELQA2, VELQA3}) {
    std::filesystem::copy_file(file, alone + "/" + std::filesystem::path(file).filename().string());
  }
  struct Companion {
    std::string key;
    std::string shows;
  };
  const std::vector<Companion> companions = {
      {"2", " Page 1 of "},
      {"3", " Page 1 of "},
      {"4", " Page 1 of "},
      {"5", " Page 1 of "},
      {"6", "Population: 3.3 million"},
  };
  struct Case {
    std::string name;
    std::string folder;   // where PATH finds the program
    std::string missing;  // the companion said to be missing
  };
  const Case cases[] = {
      {"build tree", std::filesystem::path(VELTRANE_PROGRAM).parent_path().string(), ""},
      {"map missing", alone, "velgeo.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch;
    launch.program = "/usr/bin/unshare";
    const std::string command = hideProc + "PATH=\"$2:$PATH\" exec veltrane";
    launch.arguments = {"--mount", "/bin/sh", "-c", command, "sh", empty, c.folder};
    launch.directory = directory.path();
    auto session = std::make_unique<PtySession>(launch);
    ASSERT_TRUE(waitForMenu(*session)) << session->report();
    for (const Companion& companion : companions) {
      SCOPED_TRACE("menu item " + companion.key);
      session->typeText(companion.key);
      if (companion.key == "6" && !c.missing.empty()) {
        ASSERT_TRUE(session->waitForText("PRESS ANY KEY TO CONTINUE")) << session->report();
        EXPECT_TRUE(session->contains("Cannot start " + c.missing)) << session->report();
        EXPECT_TRUE(session->contains("not found in " + c.folder)) << session->report();
        session->typeText("x");
      } else {
        ASSERT_TRUE(session->waitFor([&, &shows = companion.shows] {
          return !atMenu(*session) && session->contains(shows);
        })) << session->report();
        ASSERT_TRUE(session->waitForQuiet()) << session->report();
        session->typeKey(VTERM_KEY_ESCAPE);
      }
      EXPECT_TRUE(menuBackIntact(*session));
    }
    EXPECT_TRUE(quitFromMenu(*session));
  }
}

// A stand-in for velinf.com: it records the terminal's modes and the signals it was started with
// ignored and blocked, reads a line with the terminal's own line input, then waits until Ctrl-C
// ends it.
constexpr const char* kStandIn =
    "#!/bin/sh\n"
    "stty -a > \"$E2E_STTY\"\n"
    "grep -E '^Sig(Ign|Blk)' /proc/self/status > \"$E2E_SIGNALS\"\n"
    "printf 'stand-in ready\\n'\n"
    "read line\n"
    "printf 'stand-in got %s\\n' \"$line\"\n"
    "exec sleep 60\n";

// The signals that the lines "SigBlk:" and "SigIgn:" of /proc/PID/status give as blocked or
// ignored, as "Blk 10 Ign 13 "; the C library's own signals between 31 and SIGRTMIN left out.
std::string ignoredOrBlocked(const std::string& lines) {
  std::string found;
  std::istringstream text(lines);
  for (std::string name, mask; text >> name >> mask;) {
    const unsigned long long bits = std::stoull(mask, nullptr, 16);
    for (int signal = 1; signal <= 64; ++signal) {
      const bool reserved = signal > 31 && signal < SIGRTMIN;
      if (!reserved && (bits >> (signal - 1) & 1) != 0) {
        found += name.substr(3, 3) + " " + std::to_string(signal) + " ";
      }
    }
  }
  return found;
}

TEST_P(ProgramTest, ChildSeesTheNormalModesAndCtrlCEndsOnlyTheChild) {
  const std::string program = directory_.file("veltrane");
  std::filesystem::copy_file(VELTRANE_PROGRAM, program);
  writeFile(directory_.file("velinf.com"), kStandIn, true);
  Launch launch = ProgramTest::program();
  launch.program = program;
  launch.environment = {"E2E_STTY=" + directory_.file("stty.txt"),
                        "E2E_SIGNALS=" + directory_.file("signals.txt")};
  auto session = startedAtMenu(launch);

  session->typeText("2");
  ASSERT_TRUE(session->waitForText("stand-in ready")) << session->report();
  const std::string modes = readFile(directory_.file("stty.txt"));
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
  EXPECT_NE(modes.find("susp = ^Z"), std::string::npos) << modes;
  EXPECT_EQ(modes.find("-echo "), std::string::npos) << modes;
  EXPECT_EQ(ignoredOrBlocked(readFile(directory_.file("signals.txt"))), "")
      << "the child starts with every signal at its default and none blocked";
  session->typeText("hello\r");  // echoed by the terminal itself, as in any shell
  ASSERT_TRUE(session->waitForText("stand-in got hello")) << session->report();
  EXPECT_TRUE(session->contains("hello")) << session->report();

  session->typeControl('c');
  EXPECT_TRUE(menuBackIntact(*session));
  EXPECT_TRUE(session->running());
  EXPECT_EQ(session->modes().c_cc[VSUSP], _POSIX_VDISABLE);
  session->typeControl('z');  // still a key: it opens the quit question
  EXPECT_TRUE(waitForQuitQuestion(*session)) << session->report();
  session->typeText("n");
  ASSERT_TRUE(waitForMenu(*session)) << session->report();
  EXPECT_TRUE(quitFromMenu(*session));
  EXPECT_TRUE(terminalRestored(*session));
}

// A stand-in companion that notes its process id, then waits without end; a hang-up does not
// end it, so that only the program can, not the end of the terminal's session.
constexpr const char* kWaitingStandIn =
    "#!/bin/sh\n"
    "trap '' HUP\n"
    "echo $$ > \"$E2E_PID\".new && mv \"$E2E_PID\".new \"$E2E_PID\"\n"
    "exec sleep 60\n";

// The program in a copy of its directory, where velinf.com is the script given.
Launch withCompanion(const Launch& program, const TemporaryDirectory& directory,
                     const std::string& script) {
  Launch launch = program;
  launch.program = directory.file("veltrane");
  std::filesystem::copy_file(VELTRANE_PROGRAM, launch.program,
                             std::filesystem::copy_options::overwrite_existing);
  writeFile(directory.file("velinf.com"), script, true);
  launch.environment.push_back("E2E_PID=" + directory.file("companion.pid"));
  launch.asJob = true;  // as from a shell with job control: the companion's group is not orphaned
  return launch;
}

// A signal sent to the program alone (kill PID, as from another window or a service manager)
// while a companion runs ends the companion's whole group and then the program, at once, by
// that signal, with the terminal put back; a crash too.
TEST_P(ProgramTest, AnEndingSignalToTheProgramEndsTheCompanionFirst) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(strsignal(signal));
    std::filesystem::remove(directory_.file("companion.pid"));
    auto session = startedAtMenu(withCompanion(program(), directory_, kWaitingStandIn));
    session->typeText("2");
    const pid_t companion = waitForPidFile(*session, directory_.file("companion.pid"));
    ASSERT_GT(companion, 0) << session->report();
    const auto sent = std::chrono::steady_clock::now();
    session->sendSignal(signal);
    const std::optional<ExitStatus> status = session->waitForExit(Milliseconds(3000));
    ASSERT_TRUE(status) << "still running\n" << session->report();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, Milliseconds(2000));
    EXPECT_TRUE(status->killedBy(signal)) << describe(*status);
    EXPECT_TRUE(terminalRestored(*session));
    EXPECT_TRUE(processGroupGone(*session, companion));
  }
}

// A stop sent to the program alone while a companion runs: the companion gives the terminal
// back (its modes, the normal screen, a visible cursor) and stops, and the program stops with
// it; a continue sent to the program alone resumes both, and the companion paints its screen
// again, over what the shell wrote meanwhile.
TEST_P(ProgramTest, AStopToTheProgramStopsTheCompanionAndAContinueResumesBoth) {
  const std::string script = std::string("#!/bin/sh\n") +
                             "echo $$ > \"$E2E_PID\".new && mv \"$E2E_PID\".new \"$E2E_PID\"\n" +
                             "exec '" + VELINF + "'\n";
  auto session = startedAtMenu(withCompanion(program(), directory_, script));
  session->typeText("2");
  const pid_t companion = waitForPidFile(*session, directory_.file("companion.pid"));
  ASSERT_GT(companion, 0) << session->report();
  ASSERT_TRUE(session->waitForText(" Page 1 of ")) << session->report();
  ASSERT_TRUE(session->waitForQuiet()) << session->report();
  const std::string picture = session->picture();
  const termios modes = session->modes();

  session->sendSignal(SIGTSTP);
  ASSERT_TRUE(session->waitFor([&] { return session->groupStopped(); })) << session->report();
  EXPECT_TRUE(session->waitFor([&] { return processStateOf(companion) == 'T'; }))
      << "the companion still runs";
  EXPECT_TRUE(terminalRestored(*session)) << "while stopped";
  session->writeAsAnotherProgram("\r\n[1]+  Stopped                 veltrane\r\n$ ");
  ASSERT_TRUE(session->waitForText("Stopped")) << session->report();

  session->sendSignal(SIGCONT);
  EXPECT_TRUE(session->waitFor([&] { return session->picture() == picture; }))
      << "expected:\n"
      << picture << "shown:\n"
      << session->picture();
  EXPECT_EQ(session->modes().c_lflag, modes.c_lflag) << "the companion's modes not set again";
  session->typeText("q");
  EXPECT_TRUE(menuBackIntact(*session));
  // The farewell comes on the normal screen, below the shell's lines.
  session->typeText("\r");
  ASSERT_TRUE(waitForQuitQuestion(*session)) << session->report();
  session->typeText("y");
  const std::optional<ExitStatus> status = session->waitForExit();
  ASSERT_TRUE(status && status->exitedWith(0)) << session->report();
  EXPECT_TRUE(session->waitForText("Thanks for using V3.0 of the Veltrane")) << session->report();
  EXPECT_TRUE(terminalRestored(*session));
  EXPECT_TRUE(processGroupGone(*session, companion));
}

}  // namespace
}  // namespace veltrane::e2e
