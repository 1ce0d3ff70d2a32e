// The companion programs on a pseudo-terminal (PtySession): every way out leaves the terminal
// as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <optional>
#include <string>

#include "tests/support/pty_session.h"

namespace veltrane {
namespace {

using test_support::ExitStatus;
using test_support::Launch;
using test_support::PtySession;

struct Ending {
  bool exited;
  int code;  // the exit status, or the signal's number
  friend bool operator==(const Ending&, const Ending&) = default;
};

TEST(CompanionPrograms, EveryWayOutRestoresTheTerminal) {
  struct Case {
    const char* name;
    const char* program;
    const char* shows;  // once this is on the screen, the program reads keys
    const char* keys;
    int signal;
    Launch::Input input;
    Ending ending;
  };
  constexpr Launch::Input kTyped = Launch::Input::kTerminal;
  const Case cases[] = {
      {"q leaves the pager", VELINF, "Immigration Information", "q", 0, kTyped, {true, 0}},
      {"Enter leaves the map", VELGEO, "Population", "\r", 0, kTyped, {true, 0}},
      {"Ctrl-C", VELINF, "Immigration Information", "\x03", 0, kTyped, {false, SIGINT}},
      {"Ctrl-\\", VELQA1, "FAQ part 1", "\x1c", 0, kTyped, {false, SIGQUIT}},
      {"SIGTERM", VELGEO, "Population", "", SIGTERM, kTyped, {false, SIGTERM}},
      {"SIGHUP", VELINF, "Immigration Information", "", SIGHUP, kTyped, {false, SIGHUP}},
      {"no input", VELINF, "", "", 0, Launch::Input::kNull, {true, 1}},
      {"input closed", VELINF, "", "", 0, Launch::Input::kClosed, {true, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch;
    launch.program = c.program;
    launch.term = "xterm";
    launch.input = c.input;
    launch.errorOutput = Launch::ErrorOutput::kTerminal;
    PtySession run(launch);
    ASSERT_TRUE(run.waitForText(c.shows)) << run.report();
    run.sendBytes(c.keys);
    if (c.signal != 0) run.sendSignal(c.signal);
    const std::optional<ExitStatus> status = run.waitForExit();
    ASSERT_TRUE(status.has_value()) << run.report();
    EXPECT_EQ((Ending{status->exited, status->code}), c.ending) << describe(*status);
    const termios now = run.modes();
    const tcflag_t modes = ICANON | ECHO | ISIG | IEXTEN;
    EXPECT_EQ(now.c_lflag & modes, run.initialModes().c_lflag & modes);
    EXPECT_EQ(now.c_cc[VSUSP], run.initialModes().c_cc[VSUSP]);
    // Whatever the program switched on, it switched off again at the end.
    EXPECT_FALSE(run.alternateScreen());
    EXPECT_TRUE(run.cursor().visible);
    if (c.input != kTyped) {
      EXPECT_NE(run.recentOutput().find("velinf.com: end of input"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace veltrane
