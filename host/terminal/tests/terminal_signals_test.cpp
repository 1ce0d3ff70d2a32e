#include "host/terminal/terminal_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrane {
namespace {

// In a child process, with SIGUSR2 held by whoever started it: a signal of those installTheRest
// takes, sent after install and before it, neither ends the program nor is lost; it comes to
// the handler once installTheRest has set it. Exits with 0, or the number of the first check
// that failed; a child ended by the signal had it go to its default action.
[[noreturn]] void sendBeforeTheRestInChild(int signal, bool installTheRest) {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGUSR2);
  sigprocmask(SIG_SETMASK, &held, nullptr);
  int wake[2];
  if (pipe(wake) != 0) _exit(10);
  TerminalSignals signals;
  signals.install(wake[1]);
  raise(signal);
  if (TerminalSignals::pendingEnd() != 0) _exit(11);
  if (installTheRest) {
    signals.installTheRest();
    if (TerminalSignals::pendingEnd() != signal) _exit(12);
    char byte = 0;
    if (read(wake[0], &byte, 1) != 1) _exit(13);
  }
  signals.uninstall();
  sigset_t now;
  sigprocmask(SIG_SETMASK, nullptr, &now);
  if (sigismember(&now, SIGUSR2) != 1) _exit(14);  // the inherited mask, as it was
  if (sigismember(&now, SIGUSR1) != 0 || sigismember(&now, SIGPIPE) != 0) _exit(15);
  _exit(0);
}

TEST(TerminalSignals, OneOfTheRestSentBeforeTheyAreTakenWaitsForItsHandler) {
  const struct {
    const char* name;
    int signal;
    bool installTheRest;
    int endedBy;  // 0: exited with 0
  } cases[] = {
      {"a broken pipe, then the rest taken", SIGPIPE, true, 0},
      {"a user's signal, then the rest taken", SIGUSR1, true, 0},
      {"a real-time signal, then the rest taken", SIGRTMIN, true, 0},
      // Never taken: uninstall lets it go to the action it had, as without the handlers.
      {"a user's signal, then uninstalled", SIGUSR1, false, SIGUSR1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) sendBeforeTheRestInChild(c.signal, c.installTheRest);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.endedBy == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << (WIFEXITED(status) ? "check " + std::to_string(WEXITSTATUS(status)) + " failed"
                                : "ended by signal " + std::to_string(WTERMSIG(status)));
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.endedBy) << status;
    }
  }
}

}  // namespace
}  // namespace veltrane
