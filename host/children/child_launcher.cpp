#include "host/children/child_launcher.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "companions/programs.h"
#include "console/console.h"
#include "host/system/own_executable.h"
#include "host/terminal/native_terminal.h"
#include "host/terminal/terminal_signals.h"

extern "C" char** environ;

namespace veltrane {

namespace launch {

namespace {

constexpr std::string_view kCompanionProbe = "velinf.com";

// Put before a companion that is the whole command: the interpreter becomes the companion
// rather than waiting for it, so that the program's child is the companion itself, which a
// stop or an end passed on reaches first and alone.
constexpr std::string_view kReplaceInterpreter = "exec ";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The command interpreter's quoting of any bytes: inside single quotes every byte stands for
// itself, and a single quote is written as '\''.
std::string quotedForInterpreter(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// A word that can only be a program's name: a portable file name, no path, nothing to quote.
bool isPlainName(std::string_view word) {
  if (word.empty() || word == "." || word == "..") return false;
  for (const char c : word) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

// The child stopped. Stopped for want of the terminal (it reached for it before it had it),
// it gets the terminal and goes on, as a shell's fg does. Otherwise, by a stop signal from
// this program or from anyone else, the program stops with it, as the job that the shell
// sees, the terminal's foreground taken back first; continued, it continues the child.
void followStop(ChildProcess& child, int stopSignal) {
  if ((stopSignal == SIGTTIN || stopSignal == SIGTTOU) && child.giveTerminal()) {
    child.signal(SIGCONT);
    return;
  }
  child.takeTerminalBack();
  TerminalSignals::takeStop();  // a stop asked for meanwhile is this one
  TerminalSignals::stopNow();
  TerminalSignals::takeContinued();
  child.giveTerminal();
  child.signal(SIGCONT);
}

// Waits for a child that holds the terminal as a shell with job control waits for its
// foreground job, through the program's terminal, so that every signal to the program wakes it.
// A stop signal to the program goes on to the child: the child gives the terminal back (a
// companion program does as this program does) and stops, and then the program stops with it.
// A continue goes on to the child too, which paints its screen again. A signal that asks the
// program to end ends the child's whole group first (Interrupted, thrown on from the wait).
std::optional<int> waitAsAJob(ChildProcess& child, NativeTerminal* terminal) {
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> stopBy;
  try {
    for (;;) {
      if (const std::optional<int> status = child.collectIfEndedOrStopped()) {
        if (!WIFSTOPPED(*status)) return status;
        stopBy.reset();
        followStop(child, WSTOPSIG(*status));
        continue;
      }
      if (!child.running()) return std::nullopt;
      if (TerminalSignals::takeStop()) {
        child.signal(SIGTSTP);
        stopBy = Clock::now() + ChildProcess::kGrace;
      }
      if (TerminalSignals::takeContinued()) {
        // After a stop that came to the program alone (SIGSTOP): whatever the shell wrote
        // meanwhile goes, as the child paints its screen again.
        child.giveTerminal();
        child.signal(SIGCONT);
      }
      int timeoutMs = child.endedFd() >= 0 ? -1 : ChildProcess::kLookAgainMs;
      if (stopBy) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*stopBy - Clock::now());
        if (left.count() <= 0) {
          child.signal(SIGSTOP);  // a child that does not stop when asked is stopped
          stopBy.reset();
          continue;
        }
        const int leftMs = static_cast<int>(left.count());
        timeoutMs = timeoutMs < 0 ? leftMs : std::min(timeoutMs, leftMs);
      }
      if (terminal != nullptr) {
        terminal->waitReady(child.endedFd(), POLLIN, timeoutMs);
      } else {
        pollfd ended{child.endedFd(), POLLIN, 0};
        ::poll(&ended, 1, ended.fd >= 0 ? timeoutMs : ChildProcess::kLookAgainMs);
      }
    }
  } catch (...) {
    child.stop(ChildProcess::kGrace);
    throw;
  }
}

// What stands in the way of running the program at that path, from the system's own words.
std::string whyNotRunnable(const char* path) {
  struct stat status {};
  if (stat(path, &status) != 0) return std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return "not a program file";
  if (access(path, X_OK) != 0) return std::strerror(errno);
  return "the system could not start it";
}

// What the interpreter exits with when it could not run a program: not found, or not runnable.
constexpr int kInterpreterNotFound = 127;
constexpr int kInterpreterCannotRun = 126;

}  // namespace

HostPaths systemHostPaths(const char* argv0) {
  const std::string executable = ownExecutable(argv0);
  return {"/bin/sh", executable.empty() ? std::string() : companionDirectoryFor(executable)};
}

std::string companionDirectoryFor(const std::string& executable) {
  const std::filesystem::path directory = std::filesystem::path(executable).parent_path();
  std::error_code error;
  if (std::filesystem::exists(directory / kCompanionProbe, error)) return directory.string();
  return (directory / ".." / "libexec" / "veltrane").lexically_normal().string();
}

HostArguments::HostArguments(const HostPaths& paths) : interpreter_(paths.interpreter) {
  const std::string& directory = paths.companionDirectory;
  if (!directory.empty() && directory.front() == '/') {
    companionDirectory_ = directory;
    quotedDirectoryStart_ = quotedForInterpreter(directory + "/");
    quotedDirectoryStart_.pop_back();  // the name and the closing quote follow
  }
  command_.resize(kReplaceInterpreter.size() + quotedDirectoryStart_.size() + kMaxTail + 2);
  probe_.resize(companionDirectory_.size() + kMaxTail + 2);
}

std::size_t HostArguments::resolveCompanion(std::string_view command, std::size_t at,
                                            std::string_view before) {
  std::size_t end = at;
  while (end < command.size() && !isBlank(command[end])) ++end;
  const std::string_view word = command.substr(at, end - at);
  if (!isPlainName(word)) return at;
  // A companion program is never looked for anywhere else: its absence is said.
  const bool companion = findCompanion(word) != nullptr;
  const auto fail = [&](std::string reason) {
    if (companion) failure_ = StartFailure{std::string(word), std::move(reason)};
    return at;
  };
  if (companionDirectory_.empty()) {
    return fail("the folder of the companion programs was not found");
  }
  char* probe = probe_.data();
  companionDirectory_.copy(probe, companionDirectory_.size());
  probe[companionDirectory_.size()] = '/';
  word.copy(probe + companionDirectory_.size() + 1, word.size());
  probe[companionDirectory_.size() + 1 + word.size()] = '\0';
  struct stat status {};
  if (stat(probe, &status) != 0) {
    const int error = errno;
    return fail(error == ENOENT ? "not found in " + companionDirectory_ : std::strerror(error));
  }
  if (!S_ISREG(status.st_mode)) return fail("not a program file: " + std::string(probe));
  if (access(probe, X_OK) != 0) return fail(std::strerror(errno));
  companion_ = word;
  char* out = command_.data() + at;
  out += before.copy(out, before.size());
  out += quotedDirectoryStart_.copy(out, quotedDirectoryStart_.size());
  out += word.copy(out, word.size());
  *out = '\'';
  return end;
}

bool HostArguments::build(const LaunchStorage& storage) {
  failure_.reset();
  companion_ = {};
  const InterpreterRequest request =
      interpreterRequest(storage.path.data(), tailText(storage.tail));
  if (!request.toInterpreter) {
    failure_ = StartFailure{storage.path.data(), "no such program"};
    return false;
  }
  list_ = {interpreter_.data(), nullptr, nullptr, nullptr};
  if (!request.hasCommand) return true;

  const std::string_view command = request.command;
  const std::size_t at = request.programAt;
  command.copy(command_.data(), at);
  std::size_t wordEnd = at;
  while (wordEnd < command.size() && !isBlank(command[wordEnd])) ++wordEnd;
  const bool alone = command.find_first_not_of(" \t", wordEnd) == std::string_view::npos;
  const std::string_view before = alone ? kReplaceInterpreter : std::string_view();
  const std::size_t end = resolveCompanion(command, at, before);
  if (failure_) return false;
  // Beyond the word itself, a resolved word took what goes before it, the quoted directory and
  // a closing quote.
  const std::size_t added = end == at ? 0 : before.size() + quotedDirectoryStart_.size() + 1;
  const std::string_view rest = command.substr(end);
  char* out = command_.data() + end + added;
  out += rest.copy(out, rest.size());
  *out = '\0';
  list_[1] = switch_.data();
  list_[2] = command_.data();
  return true;
}

std::int16_t childResult(int waitStatus) {
  if (WIFEXITED(waitStatus)) return static_cast<std::int16_t>(WEXITSTATUS(waitStatus) & 0xFF);
  if (!WIFSIGNALED(waitStatus)) return -1;
  const int signal = WTERMSIG(waitStatus);
  const int how = signal == SIGINT ? 1 : 2;
  return static_cast<std::int16_t>(how << 8 | (signal & 0xFF));
}

ChildLauncher::ChildLauncher(HostPaths paths) { prepared_.emplace(std::move(paths), environ); }

ChildLauncher::ChildLauncher(HostPaths paths, const char* const* environment) {
  prepared_.emplace(std::move(paths), environment);
}

void ChildLauncher::prepare() {
  if (!prepared_) prepared_.emplace(systemHostPaths(argv0_), environ);
}

ChildOutcome ChildLauncher::run(Console& console, const char* path, const char* tail,
                                NativeTerminal* waitThrough) {
  prepare();
  LaunchStorage& storage = prepared_->storage;
  HostArguments& arguments = prepared_->arguments;
  const ChildEnvironment& environment = prepared_->environment;
  if (!fillLaunchStorage(path, tail, storage)) {
    return {-1, StartFailure{path == nullptr ? "" : path, "command too long"}};
  }
  if (!arguments.build(storage)) return {-1, arguments.failure()};
  std::optional<int> status;
  console.withTerminalHandedOver([&] {
    ChildOptions options;
    options.holdsTheTerminal = true;  // the terminal's own descriptors 0 to 2
    ChildProcess child;
    if (!child.start(arguments.interpreter(), arguments.get(), environment.get(), options)) {
      return;
    }
    status = waitAsAJob(child, waitThrough);
  });
  if (!status) {
    return {-1, StartFailure{arguments.interpreter(), whyNotRunnable(arguments.interpreter())}};
  }
  // The interpreter's word that it could not run a companion found ready a moment before.
  const bool companionNotRun = !arguments.companion().empty() && WIFEXITED(*status) &&
                               (WEXITSTATUS(*status) == kInterpreterNotFound ||
                                WEXITSTATUS(*status) == kInterpreterCannotRun);
  if (companionNotRun) {
    return {-1, StartFailure{std::string(arguments.companion()),
                             "the system could not run it (status " +
                                 std::to_string(WEXITSTATUS(*status)) + ")"}};
  }
  return {childResult(*status)};
}

ChildOutcome runChildProgram(Console& console, const char* path, const char* tail,
                             const HostPaths& paths) {
  return ChildLauncher(paths).run(console, path, tail);
}

}  // namespace launch

}  // namespace veltrane
