// The pseudo-terminal harness itself, where a fault of its own would pass for one of the
// program under test.
#include "tests/support/pty_session.h"

#include <gtest/gtest.h>

#include <functional>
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

}  // namespace
}  // namespace veltrane::test_support
