// Child programs on the real terminal: the companion programs, and a stand-in that shows what a
// child sees. The stand-in takes velinf.com's place in a copy of the program's directory (the
// program finds its companions beside its own executable).
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/program_support.h"
#include "tests/support/pty_checks.h"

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

}  // namespace
}  // namespace veltrane::e2e
