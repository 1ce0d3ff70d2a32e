// The pseudo-terminal harness itself, where a fault of its own would pass for one of the
// program under test.
#include "tests/support/pty_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace veltrane::test_support {
namespace {

// Writes far more than a pseudo-terminal holds, and reads nothing.
Launch manyBytesWriter() {
  Launch launch;
  launch.program = "/usr/bin/head";
  launch.arguments = {"-c", "16777216", "/dev/zero"};
  return launch;
}

// Waits, without reading anything, until the writer sleeps: it can sleep on nothing but a
// terminal too full to take more.
bool asleepOnAFullTerminal(const PtySession& session) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (std::chrono::steady_clock::now() < end) {
    if (session.processState().state == 'S') return true;
    std::this_thread::sleep_for(Milliseconds(5));
  }
  return false;
}

// A terminal reads on while it is typed at. Keys typed in a row must not leave a program
// asleep on a full terminal: the kernel does not always wake a writer again once the terminal
// is read after that, and then the program seems hung at the keys that follow.
TEST(PtySessionTest, EveryWayOfTypingFirstReadsWhatTheProgramWrote) {
  const std::vector<std::pair<const char*, std::function<void(PtySession&)>>> ways = {
      {"bytes", [](PtySession& session) { session.sendBytes("x"); }},
      {"text", [](PtySession& session) { session.typeText("x"); }},
      {"a key", [](PtySession& session) { session.typeKey(VTERM_KEY_ENTER); }},
      {"a control key", [](PtySession& session) { session.typeControl('a'); }},
  };
  for (const auto& [name, type] : ways) {
    SCOPED_TRACE(name);
    PtySession session(manyBytesWriter());
    ASSERT_TRUE(asleepOnAFullTerminal(session));
    ASSERT_EQ(session.bytesReceived(), 0u);
    type(session);
    EXPECT_GT(session.bytesReceived(), 0u);
  }
}

// Typed text reaches the program whole, however long: the emulator holds only a few dozen bytes
// of keys at a time.
TEST(PtySessionTest, LongTypedTextArrivesWhole) {
  Launch launch;
  launch.program = "/bin/sh";
  launch.arguments = {"-c", "stty raw -echo; head -c 300 | wc -c"};
  PtySession session(launch);
  ASSERT_TRUE(session.waitFor([&] { return session.processState().state == 'S'; }));
  session.typeText(std::string(300, 'a'));
  EXPECT_TRUE(session.waitForText("300")) << session.report();
}

// A watched text is seen wherever it comes in the output, beyond what recentOutput keeps and
// split over two reads.
TEST(PtySessionTest, WatchedTextIsSeenAnywhereInTheOutput) {
  for (const bool written : {true, false}) {
    SCOPED_TRACE(written ? "written" : "not written");
    Launch launch;
    launch.program = "/bin/sh";
    launch.arguments = {"-c", std::string("head -c 5000 /dev/zero | tr '\\0' x; printf '") +
                                  (written ? "$<" : "$ <") +
                                  "'; head -c 40000 /dev/zero | tr '\\0' y"};
    launch.watchedOutput = "$<";
    PtySession session(launch);
    session.setReadSize(1);
    ASSERT_TRUE(session.waitForExit()) << session.report();
    EXPECT_GT(session.bytesReceived(), 45000u);
    EXPECT_EQ(session.watchedOutputSeen(), written);
    EXPECT_EQ(session.recentOutput().find("$<"), std::string::npos) << "not beyond recentOutput";
  }
}

// Held output is counted as it comes but shows only when replayed, a read at a time: the time
// given is that of the read that made the condition hold, and what came after it stays held.
TEST(PtySessionTest, HeldOutputShowsOnlyWhenReplayedAndIsTimedByItsRead) {
  Launch launch;
  launch.program = "/bin/sh";
  launch.arguments = {"-c", "printf first; sleep 0.2; printf second; sleep 0.2; printf third"};
  PtySession session(launch);
  session.holdOutput();
  ASSERT_TRUE(session.waitForExit()) << session.report();
  EXPECT_EQ(session.bytesReceived(), 16u);
  EXPECT_FALSE(session.contains("first")) << "nothing is parsed before the replay";
  ASSERT_TRUE(session.firstArrival() && session.lastArrival());
  const auto second = session.replayHeldOutput([&] { return session.contains("second"); });
  ASSERT_TRUE(second);
  EXPECT_GE(*second - *session.firstArrival(), Milliseconds(150));
  EXPECT_GE(*session.lastArrival() - *second, Milliseconds(150));
  EXPECT_FALSE(session.contains("third"));
  EXPECT_FALSE(session.replayHeldOutput([&] { return session.contains("fourth"); }));
  EXPECT_TRUE(session.contains("firstsecondthird"));
}

}  // namespace
}  // namespace veltrane::test_support
