// The program from start to end on a pseudo-terminal of its own: every way out leaves the
// terminal's modes as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kDeadlineMs = 10'000;  // only a fault ever waits this long
constexpr const char* kLeaveAlternateScreen = "\x1b[?1049l";

// A program started on a new 80x25 pseudo-terminal; everything it writes is collected.
class PtyRun {
 public:
  struct Options {
    std::vector<std::string> arguments = {};
    std::vector<std::string> environment = {};  // NAME=value, added to a small environment
    bool inputFromPipe = false;                 // standard input a pipe that is closed at once
  };

  PtyRun(const char* program, const Options& options) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    int input[2] = {-1, -1};
    if (options.inputFromPipe) {
      EXPECT_EQ(pipe(input), 0);
    }
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) runChild(program, options, ready, input);
    ::close(ready[0]);
    EXPECT_EQ(tcgetattr(master_, &modesBefore_), 0);
    // The modes are noted: now the program may start.
    EXPECT_EQ(write(ready[1], "x", 1), 1);
    ::close(ready[1]);
    if (options.inputFromPipe) {
      ::close(input[0]);
      ::close(input[1]);
    }
  }
  ~PtyRun() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  // Reads until text appears in what was written after the last match; false at the deadline.
  bool waitFor(const std::string& text) {
    for (auto deadline = now() + kDeadlineMs; now() < deadline;) {
      if (const auto at = output_.find(text, searchFrom_); at != std::string::npos) {
        searchFrom_ = at + text.size();
        return true;
      }
      if (!readSome(static_cast<int>(deadline - now()))) break;
    }
    return false;
  }
  void type(const std::string& keys) {
    EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void signal(int number) { kill(pid_, number); }
  pid_t pid() const { return pid_; }

  // Reads to the end and waits for the program: its wait status. A program still running at
  // the deadline fails the test and is killed.
  int finish() {
    while (readSome(kDeadlineMs)) {
    }
    int status = 0;
    for (auto deadline = now() + kDeadlineMs; waitpid(pid_, &status, WNOHANG) == 0;) {
      if (now() >= deadline) {
        ADD_FAILURE() << "the program did not end";
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      usleep(10'000);
    }
    reaped_ = true;
    return status;
  }
  const std::string& output() const { return output_; }
  // What the program wrote after it left the alternate screen for the last time.
  std::string afterAlternateScreen() const {
    const auto at = output_.rfind(kLeaveAlternateScreen);
    return at == std::string::npos ? output_
                                   : output_.substr(at + std::strlen(kLeaveAlternateScreen));
  }
  // Whether the terminal's modes are now as they were before the program started.
  ::testing::AssertionResult modesRestored() const {
    termios now{};
    if (tcgetattr(master_, &now) != 0) return ::testing::AssertionFailure() << "tcgetattr";
    if (now.c_iflag != modesBefore_.c_iflag || now.c_oflag != modesBefore_.c_oflag ||
        now.c_lflag != modesBefore_.c_lflag || now.c_cflag != modesBefore_.c_cflag ||
        std::memcmp(now.c_cc, modesBefore_.c_cc, sizeof now.c_cc) != 0) {
      return ::testing::AssertionFailure() << "modes changed: lflag " << std::hex << now.c_lflag
                                           << " was " << modesBefore_.c_lflag;
    }
    return ::testing::AssertionSuccess();
  }

 private:
  static long now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }

  [[noreturn]] static void runChild(const char* program, const Options& options, int ready[2],
                                    int input[2]) {
    char go = 0;
    ::close(ready[1]);
    if (read(ready[0], &go, 1) != 1) _exit(126);
    if (options.inputFromPipe) {
      dup2(input[0], STDIN_FILENO);
      ::close(input[0]);
      ::close(input[1]);
    }
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::vector<std::string> environment = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                            "PATH=/usr/bin:/bin"};
    for (const char* inherited : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = getenv(inherited))
        environment.push_back(std::string(inherited) + "=" + value);
    }
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    execve(program, argv.data(), envp.data());
    _exit(127);
  }

  // False at the end of output (the program has closed the terminal) or the deadline.
  bool readSome(int timeoutMs) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(count));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  termios modesBefore_{};
  std::string output_;
  std::size_t searchFrom_ = 0;
};

constexpr const char* kMenuShown = "ENTER to quit";
constexpr const char* kQuitShown = "WANT TO QUIT ?";

bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

TEST(ProgramEntry, FarewellStaysOnTheNormalScreenAndArgumentsChangeNothing) {
  PtyRun run(VELTRANE_PROGRAM, {.arguments = {"--help", "5"}});
  ASSERT_TRUE(run.waitFor(kMenuShown)) << run.output();
  run.type("q");
  ASSERT_TRUE(run.waitFor(kQuitShown));
  run.type("y");
  const int status = run.finish();
  EXPECT_TRUE(exitedWith(status, 0)) << status;
  const std::string normalScreen = run.afterAlternateScreen();
  EXPECT_NE(normalScreen.find("Thanks for using V3.0 of the Veltrane"), std::string::npos)
      << normalScreen;
  EXPECT_NE(normalScreen.find("Be seeing you !!"), std::string::npos);
  EXPECT_NE(normalScreen.find("\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"), std::string::npos)
      << "the rules, as line-drawing characters";
  EXPECT_TRUE(run.modesRestored());
}

TEST(ProgramEntry, EndOfInputRestoresTheTerminalAndSaysSo) {
  PtyRun run(VELTRANE_PROGRAM, {.inputFromPipe = true});
  const int status = run.finish();
  EXPECT_TRUE(exitedWith(status, 1)) << status;
  EXPECT_NE(run.afterAlternateScreen().find("veltrane: end of input\r\n"), std::string::npos)
      << run.output();
  EXPECT_TRUE(run.modesRestored());
}

TEST(ProgramEntry, SignalsEndTheProgramBySameSignalWithTheTerminalRestored) {
  const struct {
    const char* name;
    int signal;
    const char* typed;  // typed at the menu instead of sending the signal
  } cases[] = {
      {"Ctrl-C typed", SIGINT, "\x03"},
      {"SIGTERM", SIGTERM, nullptr},
      {"SIGHUP", SIGHUP, nullptr},
      {"SIGQUIT", SIGQUIT, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyRun run(VELTRANE_PROGRAM, {});
    ASSERT_TRUE(run.waitFor(kMenuShown));
    if (c.typed != nullptr) {
      run.type(c.typed);
    } else {
      run.signal(c.signal);
    }
    const int status = run.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_NE(run.output().find(kLeaveAlternateScreen), std::string::npos);
    EXPECT_TRUE(run.modesRestored());
  }
}

TEST(ProgramEntry, StorageThatCannotBeObtainedEndsTheProgramBeforeTheTerminalIsTouched) {
  PtyRun run(VELTRANE_FAILING_ALLOCATION_PROGRAM, {.environment = {"VELTRANE_FAIL_ALLOCATION=1"}});
  const int status = run.finish();
  EXPECT_TRUE(exitedWith(status, 2)) << status;
  EXPECT_EQ(run.output(), "not enough memory\r\n");
  EXPECT_TRUE(run.modesRestored());
}

TEST(ProgramEntry, AllocationThatFailsLaterRestoresTheTerminalFirst) {
  PtyRun run(VELTRANE_FAILING_ALLOCATION_PROGRAM,
             {.environment = {"VELTRANE_FAIL_ALLOCATION=signal:1",
                              "VELTRANE_PRINTER=/no-such-directory/for-a-setting-too-long-to-keep"
                              "-without-the-heap/report.prn"}});
  ASSERT_TRUE(run.waitFor(kMenuShown)) << run.output();
  // From now on the next allocation fails: the points test takes a copy of the long printer
  // setting when it starts.
  run.signal(SIGUSR1);
  usleep(100'000);
  run.type("1");
  const int status = run.finish();
  EXPECT_TRUE(exitedWith(status, 2)) << status;
  const std::string normalScreen = run.afterAlternateScreen();
  ASSERT_GE(normalScreen.size(), 19u) << run.output();
  EXPECT_EQ(normalScreen.substr(normalScreen.size() - 19), "not enough memory\r\n");
  EXPECT_TRUE(run.modesRestored());
}

// Resident and data memory of the running program, from /proc: "VmRSS" and "VmData" in kB.
long memoryOf(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

TEST(ProgramEntry, AHundredRefusedQuitQuestionsLeaveTheProgramsMemoryUnchanged) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer keeps freed memory in quarantine";
#endif
  PtyRun run(VELTRANE_PROGRAM, {});
  ASSERT_TRUE(run.waitFor(kMenuShown));
  const auto round = [&run] {
    run.type("q");
    ASSERT_TRUE(run.waitFor(kQuitShown));
    run.type("n");
    ASSERT_TRUE(run.waitFor(kMenuShown));
  };
  for (int i = 0; i < 5; ++i) round();
  const long dataBefore = memoryOf(run.pid(), "VmData");
  const long residentBefore = memoryOf(run.pid(), "VmRSS");
  for (int i = 0; i < 100; ++i) round();
  EXPECT_EQ(memoryOf(run.pid(), "VmData"), dataBefore);
  EXPECT_EQ(memoryOf(run.pid(), "VmRSS"), residentBefore);
  run.signal(SIGTERM);
  run.finish();
}

}  // namespace
