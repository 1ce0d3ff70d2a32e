// The companion programs on a pseudo-terminal: every way out leaves the terminal as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;
// Bounds each wait separately, so a program that hangs fails its case and does not block the
// suite.
constexpr auto kDeadline = std::chrono::seconds(10);

struct Ending {
  bool exited;
  int code;  // the exit status, or the signal's number
  friend bool operator==(const Ending&, const Ending&) = default;
};

// One companion program on a pseudo-terminal of 80x25 of its own.
class PtyRun {
 public:
  // The parent keeps its own slave descriptor open, so that now() can still read the modes after
  // the program has ended.
  PtyRun(const char* program, bool nullInput) {
    winsize size{25, 80, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    // Read before the fork, so the program cannot have changed anything yet.
    tcgetattr(slave_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      // A process must lead a session without a terminal before TIOCSCTTY can give it one. Only
      // with a controlling terminal do typed control characters and job signals reach it.
      setsid();
      const rlimit noCore{0, 0};  // Ctrl-\ ends a program with a core dump
      setrlimit(RLIMIT_CORE, &noCore);
      ioctl(slave_, TIOCSCTTY, 0);
      const int input = nullInput ? open("/dev/null", O_RDONLY) : slave_;
      dup2(input, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      setenv("TERM", "xterm", 1);
      execl(program, program, static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit skips the exit handlers and buffered output copied from
      // the test process, and status 127 matches no expected ending.
      _exit(127);
    }
  }
  ~PtyRun() {
    // Once ending_ is set the process has been reaped and its number may belong to another, so it
    // is killed only while that is still unset.
    if (pid_ > 0 && !ending_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  bool waitForOutput(const std::string& text) {
    const auto end = Clock::now() + kDeadline;
    // Searches everything received so far, so text split over several reads is found. An empty
    // text matches at once, which lets the "no input" case go straight on.
    while (output_.find(text) == std::string::npos) {
      // A quiet 100 ms is no failure by itself: the wait is given up only when the program has
      // ended or the deadline has passed.
      if (Clock::now() > end || !readSome(100)) {
        if (Clock::now() > end || ending_) return false;
      }
    }
    return true;
  }
  void type(const std::string& bytes) {
    [[maybe_unused]] const ssize_t written = write(master_, bytes.data(), bytes.size());
  }
  void signal(int number) { kill(pid_, number); }

  std::optional<Ending> waitForEnd() {
    const auto end = Clock::now() + kDeadline;
    while (!ending_ && Clock::now() < end) readSome(50);
    // The program's last bytes may still be in the pseudo-terminal after it has ended. They are
    // drained here because the restoring sequences are among them.
    while (readSome(0)) {
    }
    return ending_;
  }

  const std::string& output() const { return output_; }
  const termios& before() const { return before_; }
  termios now() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }

 private:
  // Takes in what the program wrote and notes its end; false when nothing came.
  bool readSome(int timeoutMs) {
    pollfd fd{master_, POLLIN, 0};
    bool got = false;
    if (poll(&fd, 1, timeoutMs) > 0) {
      char bytes[4096];
      const ssize_t count = read(master_, bytes, sizeof bytes);
      if (count > 0) {
        output_.append(bytes, static_cast<std::size_t>(count));
        got = true;
      }
    }
    int status = 0;
    // waitpid reports an ending just once, so it is stored and not asked for again. WNOHANG keeps
    // the call from blocking while the program runs.
    if (!ending_ && waitpid(pid_, &status, WNOHANG) == pid_) {
      ending_ =
          WIFEXITED(status) ? Ending{true, WEXITSTATUS(status)} : Ending{false, WTERMSIG(status)};
    }
    return got;
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  termios before_{};
  std::string output_;
  std::optional<Ending> ending_;
};

// The last of two escape sequences in the output: the one that undoes, or nothing at all.
bool undoneAtTheEnd(const std::string& output, const std::string& does, const std::string& undoes) {
  const std::size_t done = output.rfind(does);
  return done == std::string::npos || output.rfind(undoes) > done;
}

TEST(CompanionPrograms, EveryWayOutRestoresTheTerminal) {
  struct Case {
    const char* name;
    const char* program;
    const char* shows;  // once this is on the screen, the program reads keys
    const char* keys;
    int signal;
    bool nullInput;
    Ending ending;
  };
  const Case cases[] = {
      {"q leaves the pager", VELINF, "Immigration Information", "q", 0, false, {true, 0}},
      {"Enter leaves the map", VELGEO, "Population", "\r", 0, false, {true, 0}},
      {"Ctrl-C", VELINF, "Immigration Information", "\x03", 0, false, {false, SIGINT}},
      {"Ctrl-\\", VELQA1, "FAQ part 1", "\x1c", 0, false, {false, SIGQUIT}},
      {"SIGTERM", VELGEO, "Population", "", SIGTERM, false, {false, SIGTERM}},
      {"SIGHUP", VELINF, "Immigration Information", "", SIGHUP, false, {false, SIGHUP}},
      {"no input", VELINF, "", "", 0, true, {true, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyRun run(c.program, c.nullInput);
    ASSERT_TRUE(run.waitForOutput(c.shows)) << run.output();
    run.type(c.keys);
    if (c.signal != 0) run.signal(c.signal);
    const std::optional<Ending> ending = run.waitForEnd();
    ASSERT_TRUE(ending.has_value()) << run.output();
    EXPECT_EQ(*ending, c.ending) << ending->exited << " " << ending->code;
    const termios now = run.now();
    // Only these four local flags are compared: line input, echo, signal keys and extended input
    // processing. The mask leaves the others out.
    const tcflag_t modes = ICANON | ECHO | ISIG | IEXTEN;
    EXPECT_EQ(now.c_lflag & modes, run.before().c_lflag & modes);
    EXPECT_EQ(now.c_cc[VSUSP], run.before().c_cc[VSUSP]);
    // Mode 1049 is the alternate screen, which h enters and l leaves. Mode 25 is the cursor, which
    // l hides and h shows, so the two letters swap places in the next check.
    EXPECT_TRUE(undoneAtTheEnd(run.output(), "\x1b[?1049h", "\x1b[?1049l"));
    EXPECT_TRUE(undoneAtTheEnd(run.output(), "\x1b[?25l", "\x1b[?25h"));
    if (c.nullInput) {
      // Standard error is the pseudo-terminal even when the input is /dev/null, so the message
      // arrives in the output.
      EXPECT_NE(run.output().find("velinf.com: end of input"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace veltrane
