/*
 * Tests the search path and environment built for child processes, then runs real /bin/sh children
 * to check their streams, exit status and signal handling. The process tests either drive a
 * ChildProcess through start and wait, or go through runScript, which makes one blocking runChild
 * call. Output is gathered by readAll, which returns once every write end of the pipe is closed,
 * so the tests close their own copies before reading. Descriptors 0 to 2 and signal actions belong
 * to the whole process, so what a test changes there is put back before it ends.
 */
#include "host/children/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "host/system/system_calls.h"

namespace veltrane {
namespace {

// The companions' directory comes first when a search path can hold it; no relative entry is
// left, so the current directory is never searched.
TEST(ChildEnvironment, FirstDirectoryThenOnlyAbsoluteEntries) {
  struct Case {
    const char* path;
    std::string companions;
    std::string expected;
  };
  // Taken from the function itself, so the cases hold whatever directories the fallback lists.
  const std::string fallback = childSearchPath(nullptr, "");
  // The first case splits into ".", "/usr/bin", "", "/bin" and "": the dot and the empty entries
  // go, and "/opt/c" is put in front. A companions' directory that is relative or contains a colon
  // is left out, since a colon would split it into two entries. The fallback appears only when
  // nothing else remains.
  const Case cases[] = {
      {".:/usr/bin::/bin:", "/opt/c", "/opt/c:/usr/bin:/bin"},
      {"bin:./tools:/usr/bin:..", "/opt/c", "/opt/c:/usr/bin"},
      {"", "/opt/c", "/opt/c"},
      {":.:", "", fallback},
      {"/usr/local/bin", "", "/usr/local/bin"},
      {"/usr/bin", "/opt/a:b/c", "/usr/bin"},
      {":/usr/bin:b/c", "relative/c", "/usr/bin"},
      {"", "/opt/a:b/c", fallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(childSearchPath(c.path, c.companions), c.expected);
  }
  EXPECT_FALSE(fallback.empty());
  // An empty entry between two colons would mean the current directory.
  EXPECT_EQ(fallback.find("::"), std::string::npos);
  // An unset path adds the fallback after the companions' directory, while the empty path above
  // gives that directory alone.
  EXPECT_EQ(childSearchPath(nullptr, "/opt/c"), "/opt/c:" + fallback);

  // The first PATH is rewritten in its place and the second dropped, so a child cannot pick up the
  // unfiltered one. "B=x=y" shows that a value may itself contain an equals sign.
  const char* withPath[] = {"A=1", "PATH=.:/bin", "B=x=y", "PATH=/evil", nullptr};
  EXPECT_EQ(ChildEnvironment(withPath, "/opt/c").entries(),
            (std::vector<std::string>{"A=1", "PATH=/opt/c:/bin", "B=x=y"}));
  const char* withoutPath[] = {"A=1", nullptr};
  EXPECT_EQ(ChildEnvironment(withoutPath, "/opt/c").entries(),
            (std::vector<std::string>{"A=1", "PATH=/opt/c:" + fallback}));
}

// Reads what the descriptor gives until its end.
std::string readAll(int fd) {
  std::string text;
  char buffer[256];
  ssize_t got = 0;
  // Zero marks the end and a negative result an error; both stop the loop and keep what was read
  // so far.
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// Runs /bin/sh -c script in this program's environment.
std::optional<int> runScript(const std::string& script, const ChildOptions& options = {}) {
  std::string shell = "sh";
  std::string flag = "-c";
  std::string line = script;
  // The argument array needs writable char pointers, hence the named strings, which must outlive
  // the call.
  char* arguments[] = {shell.data(), flag.data(), line.data(), nullptr};
  const ChildEnvironment environment;
  return runChild("/bin/sh", arguments, environment.get(), options);
}

// The program's standard output caught in a pipe for the length of a test.
class CapturedOutput {
 public:
  // The original output is duplicated first, because dup2 below closes whatever descriptor 1
  // referred to.
  CapturedOutput() : saved_(dup(STDOUT_FILENO)) {
    int ends[2];
    EXPECT_TRUE(openPipe(ends));
    dup2(ends[1], STDOUT_FILENO);
    // Leaves descriptor 1 as this process's only write end, so that putting the old output back in
    // release lets readAll reach the end.
    close(ends[1]);
    read_ = ends[0];
  }
  ~CapturedOutput() { release(); }
  // Puts the program's own output back and returns what was written meanwhile.
  std::string release() {
    // A test may call release itself; the destructor's later call then finds -1 and does nothing.
    if (saved_ < 0) return {};
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
    const std::string text = readAll(read_);
    close(read_);
    return text;
  }

 private:
  int saved_;
  int read_ = -1;
};

TEST(ChildProcess, StreamsFromAPipeToNothingAndToAPipeTheCallerReads) {
  int input[2];
  int error[2];
  ASSERT_TRUE(openPipe(input));
  ASSERT_TRUE(openPipe(error));
  CapturedOutput output;
  ChildOptions options;
  options.input.from = input[0];
  options.output.from = ChildStream::kDiscarded;
  options.error.from = error[1];
  std::string shell = "sh";
  std::string flag = "-c";
  std::string line = "read a; echo \"out $a\"; echo \"err $a\" >&2; read b; echo \"err $b\" >&2";
  char* arguments[] = {shell.data(), flag.data(), line.data(), nullptr};
  const ChildEnvironment environment;
  ChildProcess child;
  ASSERT_TRUE(child.start("/bin/sh", arguments, environment.get(), options));
  close(input[0]);
  // While this copy stayed open, readAll on error[0] would never see the end.
  close(error[1]);
  // Two lines of four bytes each: the script's first read takes "one", its second "two".
  ASSERT_EQ(write(input[1], "one\ntwo\n", 8), 8);
  close(input[1]);
  EXPECT_EQ(readAll(error[0]), "err one\nerr two\n");
  close(error[0]);
  const std::optional<int> status = child.wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // The script also echoed "out one" to its standard output; nothing of it may reach the program's
  // own.
  EXPECT_EQ(output.release(), "");
  EXPECT_FALSE(child.wait());  // waited for once
}

TEST(ChildProcess, InheritedStreamsAreTheProgramsOwn) {
  CapturedOutput output;
  const std::optional<int> status = runScript("echo from the child");
  // Released before the assertions that follow, so that their messages go to the real output.
  EXPECT_EQ(output.release(), "from the child\n");
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

volatile sig_atomic_t signalsSeen = 0;
extern "C" void countSignal(int) { signalsSeen = signalsSeen + 1; }

// A signal that interrupts the wait does not lose the child; nor does a SIGCHLD the program
// ignores, which would have the system reap the child unasked.
TEST(ChildProcess, WaitOutlastsInterruptingSignalsAndAnIgnoredSigchld) {
  struct sigaction count {};
  count.sa_handler = countSignal;
  sigemptyset(&count.sa_mask);  // no SA_RESTART: the wait is interrupted
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction savedUsr1 {};
  struct sigaction savedChld {};
  sigaction(SIGUSR1, &count, &savedUsr1);
  sigaction(SIGCHLD, &ignore, &savedChld);
  signalsSeen = 0;

  // The shell signals its parent, this program, then sleeps so that it is still running when the
  // wait is interrupted. Status 5 can only be reported if the wait was resumed.
  const std::optional<int> status = runScript("kill -USR1 $PPID; sleep 0.2; exit 5");

  struct sigaction now {};
  sigaction(SIGCHLD, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);  // as the program had it
  // Both actions are restored before the assertion below, which leaves the test at once when it
  // fails.
  sigaction(SIGUSR1, &savedUsr1, nullptr);
  sigaction(SIGCHLD, &savedChld, nullptr);
  EXPECT_EQ(signalsSeen, 1);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 5);
}

TEST(ChildProcess, MissingProgramDoesNotStartAndLeavesTheSignalsAsTheyWere) {
  struct sigaction before {};
  sigaction(SIGCHLD, nullptr, &before);
  char name[] = "none";
  char* arguments[] = {name, nullptr};
  const ChildEnvironment environment;
  ChildProcess child;
  ChildOptions options;
  options.holdsTheTerminal = true;
  // A program that cannot be executed shows in the result of start, not as the exit status of a
  // child.
  EXPECT_FALSE(
      child.start("/nonexistent/veltrane-no-such-program", arguments, environment.get(), options));
  EXPECT_FALSE(child.running());
  // With no child started, wait returns empty instead of blocking.
  EXPECT_FALSE(child.wait());
  for (int signal : {SIGCHLD, SIGINT, SIGQUIT, SIGTSTP}) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN) << signal;
  }
}

}  // namespace
}  // namespace veltrane
