#include "host/children/child_launcher.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "companions/programs.h"
#include "console/console.h"
#include "host/system/own_executable.h"

namespace veltrane {

namespace launch {

namespace {

constexpr std::string_view kCompanionProbe = "velinf.com";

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
  command_.resize(quotedDirectoryStart_.size() + kMaxTail + 2);
  probe_.resize(companionDirectory_.size() + kMaxTail + 2);
}

std::size_t HostArguments::resolveCompanion(std::string_view command, std::size_t at) {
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
  const std::size_t end = resolveCompanion(command, at);
  if (failure_) return false;
  // Beyond the word itself, a resolved word took the quoted directory and a closing quote.
  const std::size_t added = end == at ? 0 : quotedDirectoryStart_.size() + 1;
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

ChildLauncher::ChildLauncher(HostPaths paths)
    : paths_(std::move(paths)), environment_(paths_.companionDirectory), arguments_(paths_) {}

ChildLauncher::ChildLauncher(HostPaths paths, const char* const* environment)
    : paths_(std::move(paths)),
      environment_(environment, paths_.companionDirectory),
      arguments_(paths_) {}

ChildOutcome ChildLauncher::run(Console& console, const char* path, const char* tail) {
  if (!fillLaunchStorage(path, tail, storage_)) {
    return {-1, StartFailure{path == nullptr ? "" : path, "command too long"}};
  }
  if (!arguments_.build(storage_)) return {-1, arguments_.failure()};
  std::optional<int> status;
  console.withTerminalHandedOver([&] {
    ChildOptions options;
    options.holdsTheTerminal = true;  // the terminal's own descriptors 0 to 2
    status = runChild(arguments_.interpreter(), arguments_.get(), environment_.get(), options);
  });
  if (!status) {
    return {-1, StartFailure{arguments_.interpreter(), whyNotRunnable(arguments_.interpreter())}};
  }
  // The interpreter's word that it could not run a companion found ready a moment before.
  const bool companionNotRun = !arguments_.companion().empty() && WIFEXITED(*status) &&
                               (WEXITSTATUS(*status) == kInterpreterNotFound ||
                                WEXITSTATUS(*status) == kInterpreterCannotRun);
  if (companionNotRun) {
    return {-1, StartFailure{std::string(arguments_.companion()),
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
