#include "host/children/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <string_view>

#include "host/system/signals.h"
#include "host/system/system_calls.h"
#include "host/terminal/terminal_signals.h"

extern "C" char** environ;

namespace veltrane {

namespace {

constexpr std::string_view kPathPrefix = "PATH=";

std::string systemDefaultPath() {
  const std::size_t size = confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/bin:/usr/bin";
  std::string path(size, '\0');
  confstr(_CS_PATH, path.data(), size);
  path.resize(size - 1);
  return path;
}

// The absolute entries of a search path, joined again.
std::string absoluteEntries(std::string_view path) {
  std::string kept;
  while (!path.empty()) {
    const std::size_t end = std::min(path.find(':'), path.size());
    const std::string_view entry = path.substr(0, end);
    if (!entry.empty() && entry.front() == '/') {
      if (!kept.empty()) kept += ':';
      kept += entry;
    }
    path.remove_prefix(end == path.size() ? end : end + 1);
  }
  return kept;
}

// In the child, between fork and exec: a process group of its own where asked, every signal at
// its default, the standard streams as asked, none blocked, then the program. Only calls that
// a child of fork may make. Never returns.
[[noreturn]] void becomeChild(const char* program, char* const* arguments, char* const* environment,
                              const ChildOptions& options, bool ownGroup) {
  if (ownGroup) ::setpgid(0, 0);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  // The C library keeps a few signals for itself: those it refuses, and exec resets them.
  for (int signal = 1; signal < kSignalLimit; ++signal) ::sigaction(signal, &fallback, nullptr);
  const ChildStream* streams[] = {&options.input, &options.output, &options.error};
  for (int fd = 0; fd < 3; ++fd) {
    int from = streams[fd]->from;
    if (from == ChildStream::kInherited) continue;
    if (from == ChildStream::kDiscarded) {
      from = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (from < 0) ::_exit(127);
    }
    if (from == fd) {
      ::fcntl(fd, F_SETFD, 0);  // kept open across exec
    } else if (::dup2(from, fd) < 0) {
      ::_exit(127);
    }
    if (streams[fd]->from == ChildStream::kDiscarded && from != fd) ::close(from);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(program, arguments, environment);
  ::_exit(127);
}

// The program's controlling terminal, among its standard streams, where the program's group is
// the foreground group: the one a child that holds the terminal gets as its own. -1 when there
// is none (no terminal, or the program runs in the background).
int foregroundTerminal() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::isatty(fd) != 0 && ::tcgetpgrp(fd) == ::getpgrp()) return fd;
  }
  return -1;
}

}  // namespace

std::string childSearchPath(const char* path, const std::string& first) {
  const bool firstFits =
      !first.empty() && first.front() == '/' && first.find(':') == std::string::npos;
  std::string rest = absoluteEntries(path == nullptr ? systemDefaultPath() : path);
  if (!firstFits) {
    // An empty PATH would make the interpreter look in the current directory.
    return rest.empty() ? absoluteEntries(systemDefaultPath()) : rest;
  }
  return rest.empty() ? first : first + ":" + rest;
}

std::string findProgram(std::string_view name, std::string_view searchPath) {
  while (!searchPath.empty()) {
    const std::size_t end = std::min(searchPath.find(':'), searchPath.size());
    const std::string_view directory = searchPath.substr(0, end);
    searchPath.remove_prefix(end == searchPath.size() ? end : end + 1);
    if (directory.empty() || directory.front() != '/') continue;
    std::string path(directory);
    if (path.back() != '/') path += '/';
    path += name;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        ::access(path.c_str(), X_OK) == 0) {
      return path;
    }
  }
  return {};
}

ChildEnvironment::ChildEnvironment(const std::string& firstInPath)
    : ChildEnvironment(environ, firstInPath) {}

ChildEnvironment::ChildEnvironment(const char* const* environment, const std::string& firstInPath) {
  const char* path = nullptr;
  std::size_t pathAt = 0;
  for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.starts_with(kPathPrefix)) {
      if (path != nullptr) continue;
      path = *entry + kPathPrefix.size();
      pathAt = entries_.size();
    }
    entries_.emplace_back(text);
  }
  const std::string search = std::string(kPathPrefix) + childSearchPath(path, firstInPath);
  if (path == nullptr) {
    entries_.push_back(search);
  } else {
    entries_[pathAt] = search;
  }
  pointers_.reserve(entries_.size() + 1);
  for (std::string& entry : entries_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

ChildProcess::~ChildProcess() {
  if (running()) wait();
  restoreSignals();
}

bool ChildProcess::start(const char* program, char* const* arguments, char* const* environment,
                         const ChildOptions& options) {
  if (running()) return false;
  // What the child could not start is known here, before it starts: its program must be a
  // file this program may execute. (One that fails even so ends the child with status 127.)
  struct stat file {};
  if (::stat(program, &file) != 0 || !S_ISREG(file.st_mode) || ::access(program, X_OK) != 0) {
    return false;
  }
  restoreSignals();
  // An ignored SIGCHLD would have the child collected by the system, before the program could
  // know how it ended; a handler (the terminal's, which wakes its waits) is left as it is.
  struct sigaction now {};
  if (sigaction(SIGCHLD, nullptr, &now) == 0 &&
      ((now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN)) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGCHLD, &fallback, &savedSigchld_);
    sigchldSaved_ = true;
  } else if ((now.sa_flags & SA_NOCLDWAIT) != 0) {
    struct sigaction collected = now;
    collected.sa_flags &= ~SA_NOCLDWAIT;
    sigaction(SIGCHLD, &collected, &savedSigchld_);
    sigchldSaved_ = true;
  }

  const bool ownGroup = options.ownProcessGroup || options.holdsTheTerminal;
  // fork rather than posix_spawn, which waits in the system until the child has started the
  // program: a stop that reaches the child before that (Ctrl-Z typed as the terminal is
  // handed over) would leave the program waiting there, deaf to every signal but SIGKILL, for
  // a child that nobody continues. The child starts with every signal held, so that none of
  // the program's handlers runs in it.
  sigset_t all;
  sigfillset(&all);
  sigset_t before;
  sigprocmask(SIG_SETMASK, &all, &before);
  const pid_t child = ::fork();
  if (child == 0) becomeChild(program, arguments, environment, options, ownGroup);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (child < 0) {
    restoreSignals();
    return false;
  }
  if (ownGroup) ::setpgid(child, child);  // on both sides, as a shell does, so that neither waits
  child_ = child;
  ownGroup_ = ownGroup;
  if (options.holdsTheTerminal) {
    terminal_ = foregroundTerminal();
    // Should the child reach for the terminal before this, it stops on SIGTTOU or SIGTTIN, and
    // its waiter gives it the terminal then (see ChildLauncher).
    giveTerminal();
  }
  if (ownGroup_) TerminalSignals::noteChild(child_, terminal_);
  return true;
}

int ChildProcess::endedFd() {
  if (ended_ < 0 && running()) ended_ = openChildEndedFd(child_);
  return ended_;
}

std::optional<int> ChildProcess::reap(int options) {
  if (!running()) return std::nullopt;
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(child_, &status, options)) < 0 && errno == EINTR) {
  }
  if (ended == 0) return std::nullopt;
  if (ended > 0 && WIFSTOPPED(status)) return status;
  this->ended();
  if (ended < 0) return std::nullopt;
  return status;
}

std::optional<int> ChildProcess::wait() { return reap(0); }

std::optional<int> ChildProcess::collectIfEnded() { return reap(WNOHANG); }

std::optional<int> ChildProcess::collectIfEndedOrStopped() { return reap(WNOHANG | WUNTRACED); }

void ChildProcess::signal(int signal) const {
  if (running()) ::kill(ownGroup_ ? -child_ : child_, signal);
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (!running()) return;
  signal(SIGTERM);
  signal(SIGCONT);  // a stopped child could not end
  using Clock = std::chrono::steady_clock;
  const Clock::time_point giveUp = Clock::now() + grace;
  for (;;) {
    // Looked at without collecting it: while it is not collected, the number of its group
    // cannot pass to another, and what is left of the group can still be killed.
    siginfo_t info{};
    const bool hasEnded =
        ::waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == child_;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now());
    if (hasEnded || left.count() <= 0) break;
    // Without a pidfd, looks again every 10 ms.
    pollfd target{endedFd(), POLLIN, 0};
    ::poll(&target, 1, target.fd >= 0 ? static_cast<int>(left.count()) : 10);
  }
  signal(SIGKILL);
  wait();
}

bool ChildProcess::giveTerminal() const {
  if (!running() || terminal_ < 0) return false;
  const pid_t foreground = ::tcgetpgrp(terminal_);
  if (foreground == child_) return true;
  return foreground == ::getpgrp() && ::tcsetpgrp(terminal_, child_) == 0;
}

void ChildProcess::takeTerminalBack() const {
  if (terminal_ < 0 || ::tcgetpgrp(terminal_) != child_) return;
  // From a background group the change would stop the program with SIGTTOU.
  sigset_t hold;
  sigemptyset(&hold);
  sigaddset(&hold, SIGTTOU);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &hold, &before);
  ::tcsetpgrp(terminal_, ::getpgrp());
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void ChildProcess::ended() {
  takeTerminalBack();
  if (ownGroup_) TerminalSignals::forgetChild();
  child_ = -1;
  ownGroup_ = false;
  terminal_ = -1;
  if (ended_ >= 0) ::close(ended_);
  ended_ = -1;
  restoreSignals();
}

void ChildProcess::restoreSignals() {
  if (sigchldSaved_) sigaction(SIGCHLD, &savedSigchld_, nullptr);
  sigchldSaved_ = false;
}

std::optional<int> runChild(const char* program, char* const* arguments, char* const* environment,
                            const ChildOptions& options) {
  ChildProcess child;
  if (!child.start(program, arguments, environment, options)) return std::nullopt;
  return child.wait();
}

}  // namespace veltrane
