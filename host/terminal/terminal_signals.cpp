#include "host/terminal/terminal_signals.h"

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/terminal.h"

namespace veltrane {

namespace {

// The signals a user ends the program with. They are taken whatever the program inherited; any
// other signal that would end the program is taken only where it has its default action, so
// that a signal ignored or handled by whoever started the program stays as it was.
constexpr std::array<int, 4> kAskedToEnd = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The other signals whose default action ends the program, with the real-time ones: taken only
// where they have their default action. Those after the first eight only some systems have.
constexpr int kEndingByDefault[] = {
    SIGALRM,   SIGUSR1, SIGUSR2, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#if defined(SIGIO)
    SIGIO,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
};

// The handlers of the ending signals, the resize, continue and stop signals only record the
// signal and wake the key read; these values are the one piece of state a handler may touch, so
// they live outside any object.
volatile sig_atomic_t pendingSignal = 0;
volatile sig_atomic_t resizePending = 0;
volatile sig_atomic_t continuedPending = 0;
volatile sig_atomic_t stopPending = 0;
volatile sig_atomic_t wakeFd = -1;

// A crash leaves no main loop to restore the terminal, so its handler does the least that
// puts the terminal back as it was found: the modes, the typed input dropped, and the bytes
// that reset colours, clear the screen, show the cursor and leave the alternate screen. Prepared
// before the handlers are installed. A fault cannot wait for the key read: the trap and bad
// system call signals are taken as faults too.
constexpr std::array<int, 7> kCrashSignals = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE,
                                              SIGILL,  SIGTRAP, SIGSYS};

struct CrashRestore {
  termios modes;
  int fd;
  std::array<char, 256> bytes;
  std::size_t length;
};
CrashRestore crashRestore{};

// Every signal taken has its place in the tables of the old actions.
template <class Signals>
constexpr bool fitTheTables(const Signals& signals) {
  for (const int signal : signals) {
    if (signal <= 0 || signal >= kSignalLimit) return false;
  }
  return true;
}
static_assert(fitTheTables(kAskedToEnd) && fitTheTables(kEndingByDefault) &&
                  fitTheTables(kCrashSignals) &&
                  fitTheTables(std::array{SIGWINCH, SIGCONT, SIGTSTP}),
              "a signal beyond the tables");
volatile sig_atomic_t crashRestoreArmed = 0;

// The child of a process group of its own that runs now, and the terminal its group has.
volatile sig_atomic_t childGroup = 0;
volatile sig_atomic_t childTerminal = -1;

// A crash leaves nobody to end the child: its whole group is killed, and the program waits a
// little for the child's end, so that nothing it writes comes after the terminal's restore.
void endChildAfterCrash() {
  const pid_t group = childGroup;
  if (group <= 0) return;
  childGroup = 0;
  kill(-group, SIGKILL);
  const timespec tick{0, 10'000'000};
  for (int tries = 0; tries < 100 && waitpid(group, nullptr, WNOHANG) == 0; ++tries) {
    nanosleep(&tick, nullptr);
  }
  const int terminal = childTerminal;
  if (terminal >= 0 && tcgetpgrp(terminal) == group) {
    sigset_t hold;
    sigemptyset(&hold);
    sigaddset(&hold, SIGTTOU);
    sigprocmask(SIG_BLOCK, &hold, nullptr);
    tcsetpgrp(terminal, getpgrp());
  }
}

extern "C" void restoreAfterCrash(int signal) {
  endChildAfterCrash();
  if (crashRestoreArmed != 0) {
    crashRestoreArmed = 0;
    [[maybe_unused]] const ssize_t ignored =
        write(crashRestore.fd, crashRestore.bytes.data(), crashRestore.length);
    tcflush(crashRestore.fd, TCIFLUSH);
    tcsetattr(crashRestore.fd, TCSANOW, &crashRestore.modes);
  }
  // The handler was reset to the default on entry. The signal raised again is delivered as
  // soon as the handler returns, so a signal sent from outside ends the program too; a real
  // fault would also come back at once.
  raise(signal);
}

extern "C" void recordSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGWINCH) {
    resizePending = 1;
  } else if (signal == SIGCONT) {
    continuedPending = 1;
  } else if (signal == SIGTSTP) {
    stopPending = 1;
  } else if (signal == SIGCHLD) {
    // only the wake: the waiter of the child looks how it is
  } else if (pendingSignal == 0) {
    pendingSignal = signal;
  }
  if (wakeFd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(wakeFd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

void TerminalSignals::replace(int signal, const struct sigaction& action) {
  const auto at = static_cast<std::size_t>(signal);
  if (replaced_[at]) {
    sigaction(signal, &action, nullptr);
  } else if (sigaction(signal, &action, &oldActions_[at]) == 0) {
    replaced_[at] = true;
  }
}

namespace {

struct sigaction recording() {
  struct sigaction record {};
  record.sa_handler = recordSignal;
  sigemptyset(&record.sa_mask);
  record.sa_flags = 0;  // no restart: a blocked read returns so the main loop sees the signal
  return record;
}

struct sigaction crashing() {
  struct sigaction crash {};
  crash.sa_handler = restoreAfterCrash;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_RESETHAND;
  return crash;
}

// Every signal held from its construction to its end, so that none comes to the wrong handler
// while the handlers are set and, where they had another action, given that back.
class AllSignalsHeld {
 public:
  AllSignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before_);
  }
  ~AllSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  AllSignalsHeld(const AllSignalsHeld&) = delete;
  AllSignalsHeld& operator=(const AllSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

void TerminalSignals::takeIfDefault(int signal, const struct sigaction& action) {
  const auto at = static_cast<std::size_t>(signal);
  struct sigaction old {};
  // The C library keeps a few signals for itself: they cannot be changed.
  if (replaced_[at] || sigaction(signal, &action, &old) != 0) return;
  if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL) {
    oldActions_[at] = old;
    replaced_[at] = true;
  } else {
    sigaction(signal, &old, nullptr);
  }
}

void TerminalSignals::install(int fd) {
  wakeFd = fd;
  const struct sigaction record = recording();
  replace(SIGWINCH, record);
  replace(SIGCONT, record);
  replace(SIGCHLD, record);
  for (const int signal : kAskedToEnd) replace(signal, record);
  {
    // A crash ends a running child first; armCrashRestore adds the terminal's restore. Each
    // is set in one call where it had its default action.
    const AllSignalsHeld held;
    const struct sigaction crash = crashing();
    for (const int signal : kCrashSignals) takeIfDefault(signal, crash);
  }
  // A stop signal is taken at the next wait, where the terminal is in the program's modes and
  // can be given back whole; one that came at the moment of handing the terminal to a child or
  // of taking it back would otherwise stop the program with the terminal half in either mode.
  // The launcher gives the stop signal its default back for as long as a child runs, so that
  // the job stops together with the child, which has the terminal then.
  struct sigaction inherited {};
  if (sigaction(SIGTSTP, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN) {
    replace(SIGTSTP, record);
  }
  // The rest are held until installTheRest takes them: one that comes meanwhile (the first
  // picture may be out already) waits for its handler instead of ending the program with the
  // terminal in the program's modes.
  holdTheRest();
}

void TerminalSignals::installTheRest() {
  if (restInstalled_) return;
  restInstalled_ = true;
  {
    const AllSignalsHeld held;
    const struct sigaction record = recording();
    for (const int signal : kEndingByDefault) takeIfDefault(signal, record);
    for (int signal = lowestRealTimeSignal(); signal <= highestRealTimeSignal(); ++signal) {
      takeIfDefault(signal, record);
    }
  }
  releaseTheRest();
}

void TerminalSignals::holdTheRest() {
  sigset_t rest;
  sigemptyset(&rest);
  for (const int signal : kEndingByDefault) sigaddset(&rest, signal);
  for (int signal = lowestRealTimeSignal(); signal <= highestRealTimeSignal(); ++signal) {
    sigaddset(&rest, signal);
  }
  sigset_t before;
  sigprocmask(SIG_BLOCK, &rest, &before);
  // Those held already by whoever started the program stay held.
  restHeld_ = rest;
  for (int signal = 1; signal < kSignalLimit; ++signal) {
    if (sigismember(&before, signal) == 1) sigdelset(&restHeld_, signal);
  }
  restIsHeld_ = true;
}

void TerminalSignals::releaseTheRest() {
  if (!restIsHeld_) return;
  restIsHeld_ = false;
  sigprocmask(SIG_UNBLOCK, &restHeld_, nullptr);
}

void TerminalSignals::armCrashRestore(int fd, const termios& modes, std::string_view restoreBytes) {
  crashRestore.fd = fd;
  crashRestore.modes = modes;
  crashRestore.length = std::min(restoreBytes.size(), crashRestore.bytes.size());
  std::memcpy(crashRestore.bytes.data(), restoreBytes.data(), crashRestore.length);
  // Those install took have this handler already; the others are taken now, whatever they had.
  const struct sigaction crash = crashing();
  for (const int signal : kCrashSignals) {
    if (!replaced_[static_cast<std::size_t>(signal)]) replace(signal, crash);
  }
  crashRestoreArmed = 1;
}

void TerminalSignals::uninstall() {
  crashRestoreArmed = 0;
  for (int signal = 1; signal < kSignalLimit; ++signal) {
    const auto at = static_cast<std::size_t>(signal);
    if (replaced_[at]) sigaction(signal, &oldActions_[at], nullptr);
  }
  replaced_.reset();
  releaseTheRest();
  restInstalled_ = false;
  wakeFd = -1;
}

void TerminalSignals::endBySignal(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);
}

int TerminalSignals::pendingEnd() { return pendingSignal; }

void TerminalSignals::throwIfEnding() {
  if (const int signal = pendingSignal; signal != 0) throw Interrupted{signal};
}

bool TerminalSignals::takeResize() {
  if (resizePending == 0) return false;
  resizePending = 0;
  return true;
}

bool TerminalSignals::takeContinued() {
  if (continuedPending == 0) return false;
  continuedPending = 0;
  return true;
}

bool TerminalSignals::takeStop() {
  if (stopPending == 0) return false;
  stopPending = 0;
  return true;
}

void TerminalSignals::noteChild(pid_t group, int terminalFd) {
  childTerminal = terminalFd;
  childGroup = group;
}

void TerminalSignals::forgetChild() {
  childGroup = 0;
  childTerminal = -1;
}

void TerminalSignals::stopNow() {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  struct sigaction handled {};
  if (sigaction(SIGTSTP, nullptr, &handled) == 0 && handled.sa_handler == SIG_IGN) return;
  sigaction(SIGTSTP, &fallback, &handled);
  // Delivered before raise returns, as the signal is not blocked here: the program stops until
  // a SIGCONT, the way the shell that started it expects of a job.
  std::raise(SIGTSTP);
  sigaction(SIGTSTP, &handled, nullptr);
}

void TerminalSignals::holdStops() {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&stops, signal);
  sigprocmask(SIG_BLOCK, &stops, nullptr);
}

}  // namespace veltrane
