// Taking the terminal where the terminal's description or the memory is not what the program
// hopes for: it runs, or it says why not in one line, and never crashes half-way.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/program_support.h"
#include "tests/support/pty_checks.h"
#include "tests/support/sanitizers.h"

namespace veltrane::e2e {
namespace {

// An entry of xterm-256color with capabilities the terminfo library cannot expand soundly:
// parameters that are texts (%s, %l) where the program hands numbers (the library would take a
// number for the address of a text), a parameter the program does not hand, a stack that runs
// over or under, padding out of bounds or made of a parameter. Such a capability counts as
// missing and never goes out raw: without a cursor address the terminal cannot be drawn on, and
// the program runs in line mode; without another it runs as it does without that capability.
TEST(ProgramCraftedTerminfoTest, CapabilitiesThatCannotBeExpandedSoundlyCountAsMissing) {
  const std::string kPushes = [] {
    std::string pushes;
    for (int i = 0; i < 42; ++i) pushes += "%p1";
    return pushes;
  }();
  struct Case {
    const char* name;
    std::string capabilities;  // terminfo source, before use=xterm-256color
    bool lines;                // false: the program runs as on xterm-256color
    std::string neverSent;     // a piece of the crafted string that must not come out
  };
  const std::vector<Case> cases = {
      {"the cursor address", "cup=\\E[%i%p1%d;%p2%sH,", true, ""},
      {"the cursor address with a length", "cup=\\E[%i%p1%l%d;%p2%dH,", true, ""},
      {"the cursor shape", "Ss=\\E[%p1%s q,", false, ""},
      {"the colours", "setaf=\\E[3%p1%sm, setab=\\E[4%p1%:-3sm,", false, ""},
      {"the column and forward moves", "hpa=\\E[%i%p1%sG, cuf=\\E[%p1%sC,", false, ""},
      // An s that is no conversion: a character constant, and a percent sign as text (in a
      // branch never taken, so that the moves still work).
      {"a cursor address with an s of another kind", "cup=\\E[%i%p1%d;%p2%d%'s'%Pa%?%{0}%t%%s%;H,",
       false, ""},
      {"a cursor address padded for 68 years", "cup=\\E[%i%p1%d;%p2%dH$<2147483647>,", true, ""},
      {"a cursor address with 43 pushes", "cup=\\E[%i" + kPushes + "%p1%d;%p2%dH,", true, ""},
      {"a cursor address that pops what it never pushed", "cup=\\E[%i%d%d%d;%p2%dH,", true, ""},
      {"a cursor address with a third parameter", "cup=\\E[%i%p1%d;%p2%d;%p9%dH,", true, ""},
      {"a cursor address padded by a parameter", "cup=\\E[%i%p1%d;%p2%dH$<%p1%d>,", true, ""},
      {"a column move with 43 pushes", "hpa=\\E[" + kPushes + "%p1%{1}%+%dG,", false, "%p1"},
      {"colours that pop what they never pushed", "setaf=\\E[3%d%dm, setab=\\E[4%d%dm,", false,
       "\x1b[30"},
      {"a cursor shape padded for too long", "Ss=\\E[%p1%d q$<99999>,", false, "\x1b[3 q"},
      {"a stack that stays within bounds in each branch",
       "cup=\\E[%i%p1%d;%p2%?%p2%{100}%<%t%d%e%d%;H,", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    Launch launch;
    launch.program = VELTRANE_PROGRAM;
    launch.term = "crafted";
    launch.directory = directory.path();
    launch.watchedOutput = c.neverSent;
    launch.environment = {"TERMINFO=" +
                          compiledEntry(directory, "crafted|a crafted entry,\n\t" + c.capabilities +
                                                       " use=xterm-256color,\n")};
    PtySession session(launch);
    if (c.lines) {
      ASSERT_TRUE(session.waitFor([&] {
        return session.recentOutput().ends_with("Please choose 1 to 6 above, or ENTER to quit\r\n");
      })) << session.report();
      session.typeText("\r");
      ASSERT_TRUE(session.waitForText("DO YOU REALLY WANT TO QUIT ?")) << session.report();
      session.typeText("y\r");
      const std::optional<ExitStatus> status = session.waitForExit();
      ASSERT_TRUE(status) << session.report();
      EXPECT_TRUE(status->exitedWith(0)) << describe(*status);
      EXPECT_EQ(session.errorOutput(), "");
      EXPECT_EQ(session.recentOutput().find('\x1b'), std::string::npos) << session.recentOutput();
    } else {
      EXPECT_TRUE(waitForMenu(session) ? quitFromMenu(session)
                                       : ::testing::AssertionFailure() << "no menu\n"
                                                                       << session.report());
      EXPECT_FALSE(session.watchedOutputSeen()) << "sent raw: " << c.neverSent;
    }
    EXPECT_TRUE(terminalRestored(session));
  }
}

// How one run under a limit of the address space ended.
enum class Outcome {
  kNotMapped,      // killed by SIGSEGV with nothing written: the kernel could not map the
                   // program and its loader, and ends an exec that is past its point of return
  kNotStarted,     // status 127: the system could not load the program at all
  kNotEnough,      // "not enough memory" and status 2, the terminal untouched or restored
  kWorking,        // the menu, and the farewell after Enter and y
  kSomethingElse,  // a crash, another message, a hang: a fault
};

Outcome runUnderLimit(rlim_t bytes, std::string& shown) {
  TemporaryDirectory directory;
  Launch launch;
  launch.program = VELTRANE_PROGRAM;
  launch.directory = directory.path();
  launch.limits = {{RLIMIT_AS, bytes}};
  PtySession session(launch);
  session.waitFor([&] { return !session.running() || atMenu(session); });
  if (session.running() && atMenu(session)) {
    shown = session.report();
    return quitFromMenu(session) && terminalRestored(session) ? Outcome::kWorking
                                                              : Outcome::kSomethingElse;
  }
  const std::optional<ExitStatus> status = session.waitForExit();
  shown = session.report() + "\nlast bytes: " + session.recentOutput().substr(0, 200);
  if (!status) return Outcome::kSomethingElse;
  if (status->killedBy(SIGSEGV) && session.bytesReceived() == 0 && session.errorOutput().empty()) {
    return Outcome::kNotMapped;
  }
  if (status->exitedWith(127)) return Outcome::kNotStarted;
  if (status->exitedWith(2) && session.recentOutput().ends_with("not enough memory\r\n") &&
      terminalRestored(session)) {
    return Outcome::kNotEnough;
  }
  return Outcome::kSomethingElse;
}

// As under `ulimit -v`, from limits too tight to load the program up to where it runs in full,
// a step of a few pages at a time: every limit gives a working program or "not enough memory"
// and status 2, never a crash, another message or a terminal left half taken. Where the limits
// lie depends on the build and the system, so the test finds them: first the lowest limit (in
// coarse steps) at which the program loads, then fine steps from there on until the program
// has run at many limits in a row. Below the limits at which the program loads, the kernel may
// not even map it (the smaller the program's shared libraries, the higher that lies); above the
// first limit at which anything loads, that would be a crash like any other.
TEST(ProgramAddressSpaceLimitTest, EveryTightLimitGivesAWorkingProgramOrNotEnoughMemory) {
#if defined(VELTRANE_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
  constexpr rlim_t kKiB = 1024;
  constexpr rlim_t kCoarseStep = 256 * kKiB;
  constexpr rlim_t kFineStep = 8 * kKiB;
  constexpr rlim_t kHighest = 64 * 1024 * kKiB;
  constexpr int kWorkingInARow = 32;
  std::string shown;
  const auto notLoaded = [](Outcome outcome) {
    return outcome == Outcome::kNotMapped || outcome == Outcome::kNotStarted;
  };
  rlim_t limit = 1024 * kKiB;
  while (limit < kHighest && notLoaded(runUnderLimit(limit, shown))) limit += kCoarseStep;
  ASSERT_LT(limit, kHighest) << "the program never started";
  int working = 0;
  int notEnough = 0;
  bool mapped = false;
  for (limit -= kCoarseStep; working < kWorkingInARow && limit < kHighest; limit += kFineStep) {
    const Outcome outcome = runUnderLimit(limit, shown);
    ASSERT_TRUE(outcome != Outcome::kSomethingElse && !(mapped && outcome == Outcome::kNotMapped))
        << "under a limit of " << limit / kKiB << " KiB:\n"
        << shown;
    mapped = mapped || outcome != Outcome::kNotMapped;
    working = outcome == Outcome::kWorking ? working + 1 : 0;
    if (outcome == Outcome::kNotEnough) ++notEnough;
  }
  EXPECT_EQ(working, kWorkingInARow) << "not working even at " << limit / kKiB << " KiB";
  EXPECT_GT(notEnough, 0) << "no limit gave \"not enough memory\": the steps missed it";
}

}  // namespace
}  // namespace veltrane::e2e
