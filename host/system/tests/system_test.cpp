/*
 * Tests the system helpers against the system itself: signal names against the headers and the C
 * library, pipes and the readable set by using real descriptors and a real child, and the search
 * for an executable in a small tree of files. Expectations that depend on the build follow
 * usesLinuxCalls or the same macros as the code, so the tests hold on the portable paths too.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "host/system/own_executable.h"
#include "host/system/signals.h"
#include "host/system/system_calls.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedCwd;
using test_support::TemporaryDirectory;

TEST(SignalNames, AreTheHeadersNamesAndRealTimeOnesCountFromTheLowest) {
  struct Case {
    int signal;
    std::string name;
  };
  // The last three numbers name no signal: zero, the first one past the limit, and a negative one.
  const Case cases[] = {
      {SIGHUP, "SIGHUP"},
      {SIGINT, "SIGINT"},
      {SIGKILL, "SIGKILL"},
      {SIGSEGV, "SIGSEGV"},
      {SIGTERM, "SIGTERM"},
      {SIGTSTP, "SIGTSTP"},
      {SIGXFSZ, "SIGXFSZ"},
      {SIGWINCH, "SIGWINCH"},
      {0, ""},
      {kSignalLimit, ""},
      {-1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(signalName(c.signal), c.name) << c.signal;
  const int lowest = lowestRealTimeSignal();
  // Skipped where the real-time range is empty or too short to hold lowest + 2.
  if (lowest + 2 <= highestRealTimeSignal()) {
    EXPECT_EQ(signalName(lowest), "SIGRTMIN");
    EXPECT_EQ(signalName(lowest + 2), "SIGRTMIN+2");
  }
#if defined(__GLIBC__) && defined(_GNU_SOURCE) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
  // The C library's own names, where it has them, for every signal below the real-time ones.
  for (int signal = 1; signal < lowest; ++signal) {
    // The library's names lack the prefix ("TERM" for SIGTERM), so it is added before comparing;
    // null means the library has no name for the number.
    const char* theirs = sigabbrev_np(signal);
    if (theirs == nullptr || signal == SIGIO) continue;  // SIGIO is SIGPOLL to glibc
    EXPECT_EQ(signalName(signal), std::string("SIG") + theirs) << signal;
  }
#endif
}

// Every signal the system takes an action for has its place in a table of kSignalLimit, and no
// number from the limit on names a signal.
TEST(SignalLimit, HoldsEverySignalTheSystemHas) {
  for (int signal = kSignalLimit; signal < kSignalLimit + 64; ++signal) {
    // With no new action given, sigaction only asks and changes nothing; it fails for a number the
    // system does not have.
    struct sigaction action {};
    EXPECT_NE(sigaction(signal, nullptr, &action), 0) << signal;
  }
  EXPECT_LT(highestRealTimeSignal(), kSignalLimit);
#if defined(SIGRTMAX)
  // Shows that the cap in highestRealTimeSignal cut nothing off: had kSignalLimit been too small,
  // the result would be below SIGRTMAX.
  EXPECT_EQ(highestRealTimeSignal(), SIGRTMAX);
#endif
}

TEST(OpenPipe, BothEndsCloseOnExecAndBlockOnlyWhenAsked) {
  for (const bool nonBlocking : {false, true}) {
    SCOPED_TRACE(nonBlocking ? "not blocking" : "blocking");
    int ends[2] = {-1, -1};
    ASSERT_TRUE(openPipe(ends, nonBlocking));
    for (const int fd : ends) {
      // Close-on-exec is a flag of the descriptor and O_NONBLOCK one of the open file, hence the
      // two different fcntl requests.
      EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
      EXPECT_EQ((fcntl(fd, F_GETFL) & O_NONBLOCK) != 0, nonBlocking);
    }
    ASSERT_EQ(write(ends[1], "x", 1), 1);
    char byte = 0;
    EXPECT_EQ(read(ends[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
    // The pipe is empty again while its write end is still open, so a non-blocking read fails with
    // EAGAIN; the same read on the blocking pipe would hang the test.
    if (nonBlocking) {
      EXPECT_EQ(read(ends[0], &byte, 1), -1);
      EXPECT_EQ(errno, EAGAIN);
    }
    close(ends[0]);
    close(ends[1]);
  }
}

// A timeout of zero asks for the state at this moment, so a false answer costs no waiting.
bool pollsReadable(int fd) {
  pollfd target{fd, POLLIN, 0};
  return poll(&target, 1, 0) == 1 && (target.revents & POLLIN) != 0;
}

// On Linux's own calls the set stands for its descriptors and a child's end has a descriptor;
// on the portable paths there is neither, and the callers look from time to time instead.
TEST(ReadableSet, PollsReadableWhileOneOfItsDescriptorsDoes) {
  ReadableSet set;
  ASSERT_EQ(set.valid(), usesLinuxCalls());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves by _exit, so that it runs none of the exit handlers and flushes none of the
  // buffers it shares a copy of with the test program.
  if (child == 0) _exit(0);
  const int ended = openChildEndedFd(child);
  EXPECT_EQ(ended >= 0, usesLinuxCalls());
  if (!set.valid()) {
    EXPECT_FALSE(set.add(0));
    // The child is collected on this path too, so that no zombie is left behind.
    waitpid(child, nullptr, 0);
    return;
  }
  int first[2];
  int second[2];
  ASSERT_TRUE(openPipe(first) && openPipe(second));
  ASSERT_TRUE(set.add(first[0]) && set.add(second[0]));
  EXPECT_FALSE(pollsReadable(set.fd()));
  ASSERT_EQ(write(second[1], "x", 1), 1);
  EXPECT_TRUE(pollsReadable(set.fd()));
  // The byte in the second pipe is still unread, so the set can only fall silent because the
  // descriptor was taken out.
  set.remove(second[0]);
  EXPECT_FALSE(pollsReadable(set.fd()));
  // Added only now, because the child may end at any moment and would have made the checks above
  // that expect silence fail by chance.
  ASSERT_TRUE(set.add(ended));
  pollfd target{ended, POLLIN, 0};
  // Waits up to five seconds for the child to end, so the check of the set on the next line does
  // not race with it.
  EXPECT_EQ(poll(&target, 1, 5000), 1) << "the child's end never polled readable";
  EXPECT_TRUE(pollsReadable(set.fd()));
  // Collected only after the polls: openChildEndedFd asks for a child not yet waited for.
  waitpid(child, nullptr, 0);
  for (const int fd : {first[0], first[1], second[0], second[1], ended}) close(fd);
}

TEST(ExecutableFromArgument, FindsWhatTheShellStarted) {
  TemporaryDirectory root;
  // The temporary directory may itself lie behind a link, and the results are compared with fully
  // resolved paths.
  const fs::path base = fs::canonical(root.path());
  fs::create_directories(base / "bin");
  fs::create_directories(base / "other");
  fs::create_directories(base / "real");
  test_support::writeFile(base / "real/veltrane", "#!/bin/sh\n", true);
  // The name in bin is a link, so a result equal to real also shows that links are resolved.
  fs::create_symlink(base / "real/veltrane", base / "bin/veltrane");
  test_support::writeFile(base / "other/veltrane", "not a program\n", false);
  test_support::writeFile(base / "other/tool", "#!/bin/sh\n", true);
  const std::string real = (base / "real/veltrane").string();
  // Relative names and empty entries are looked up from bin, so "./veltrane" means the link there.
  const ScopedCwd cwd(base / "bin");
  struct Case {
    const char* argv0;
    std::string path;
    std::string expected;
  };
  const std::string bin = (base / "bin").string();
  const std::string link = (base / "bin/veltrane").string();
  const std::string other = (base / "other").string();
  // A name with a slash ignores the search path: "./veltrane" is found although the path names
  // only other, and "../other/veltrane" fails although bin holds a good one, because that file is
  // not executable.
  const Case cases[] = {
      {"veltrane", "/no/such:" + other + ":" + bin, real},  // a file not executable is passed
      {"veltrane", other, ""},
      {"veltrane", other + "::/bin", real},  // an empty entry: the current directory
      {"tool", other + ":" + bin, (base / "other/tool").string()},
      {"./veltrane", other, real},
      {"../real/veltrane", "", real},
      {link.c_str(), other, real},
      {"../other/veltrane", bin, ""},
      {"", bin, ""},
      {nullptr, bin, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.argv0 == nullptr ? "(null)" : c.argv0) + " in " + c.path);
    EXPECT_EQ(executableFromArgument(c.argv0, c.path.c_str()), c.expected);
  }
}

// The system's word comes first, where it has one; argv[0] serves only where it has none.
TEST(OwnExecutable, IsWhatTheSystemSaysElseWhatArgvZeroLeadsTo) {
  TemporaryDirectory root;
  // A valid program that is not the running one, so the result tells which of the two ways was
  // taken.
  test_support::writeFile(root.file("stand-in"), "#!/bin/sh\n", true);
  const std::string standIn = fs::canonical(root.file("stand-in")).string();
  const std::string found = ownExecutable(standIn.c_str());
#if defined(__linux__) && !defined(VELTRANE_PORTABLE)
  EXPECT_EQ(found, fs::canonical("/proc/self/exe").string());
#elif defined(VELTRANE_PORTABLE)
  EXPECT_EQ(found, standIn);
#else
  // On other systems the test has no second source to compare with, so it asks only that something
  // was found.
  EXPECT_FALSE(found.empty());
#endif
}

}  // namespace
}  // namespace veltrane
