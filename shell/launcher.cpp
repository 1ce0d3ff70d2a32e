#include "shell/launcher.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "console/console.h"

namespace veltrane {

namespace launch {

namespace {

constexpr std::string_view kCommandInterpreter = "\\command.com";
constexpr std::string_view kCompanionProbe = "velinf.com";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// How many blanks text starts with.
std::size_t leadingBlanks(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && isBlank(text[at])) ++at;
  return at;
}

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

}  // namespace

bool buildCommandTail(const char* tail, CommandTail& out) {
  const std::size_t length = tail == nullptr ? 0 : std::strlen(tail);
  if (length > kMaxTail) return false;
  out[0] = static_cast<std::uint8_t>(length);
  if (length > 0) std::memcpy(out.data() + 1, tail, length);
  out[length + 1] = kCarriageReturn;
  return true;
}

bool fillLaunchStorage(const char* path, const char* tail, LaunchStorage& storage) {
  if (path == nullptr) return false;
  const std::size_t length = std::strlen(path);
  if (length > kMaxPath || !buildCommandTail(tail, storage.tail)) return false;
  std::memcpy(storage.path.data(), path, length + 1);
  return true;
}

std::string_view tailText(const CommandTail& tail) {
  return {reinterpret_cast<const char*>(tail.data() + 1), tail[0]};
}

HostPaths systemHostPaths() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return {"/bin/sh", error ? std::string() : companionDirectoryFor(executable.string())};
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
  if (companionDirectory_.empty() || !isPlainName(word)) return at;
  char* probe = probe_.data();
  companionDirectory_.copy(probe, companionDirectory_.size());
  probe[companionDirectory_.size()] = '/';
  word.copy(probe + companionDirectory_.size() + 1, word.size());
  probe[companionDirectory_.size() + 1 + word.size()] = '\0';
  struct stat status {};
  if (stat(probe, &status) != 0 || !S_ISREG(status.st_mode) || access(probe, X_OK) != 0) {
    return at;
  }
  char* out = command_.data() + at;
  out += quotedDirectoryStart_.copy(out, quotedDirectoryStart_.size());
  out += word.copy(out, word.size());
  *out = '\'';
  return end;
}

InterpreterRequest interpreterRequest(std::string_view path, std::string_view tail) {
  InterpreterRequest request;
  request.toInterpreter = equalsIgnoringCase(path, kCommandInterpreter);
  tail.remove_prefix(leadingBlanks(tail));
  if (tail.size() >= 2 && tail[0] == '/' && (tail[1] == 'c' || tail[1] == 'C')) {
    request.hasCommand = true;
    request.command = tail.substr(2);
    request.programAt = leadingBlanks(request.command);
  }
  return request;
}

bool HostArguments::build(const LaunchStorage& storage) {
  const InterpreterRequest request =
      interpreterRequest(storage.path.data(), tailText(storage.tail));
  if (!request.toInterpreter) return false;
  list_ = {interpreter_.data(), nullptr, nullptr, nullptr};
  if (!request.hasCommand) return true;

  const std::string_view command = request.command;
  const std::size_t at = request.programAt;
  command.copy(command_.data(), at);
  const std::size_t end = resolveCompanion(command, at);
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

std::int16_t ChildLauncher::run(Console& console, const char* path, const char* tail) {
  if (!fillLaunchStorage(path, tail, storage_) || !arguments_.build(storage_)) return -1;
  return console.outside([&]() -> std::int16_t {
    ChildOptions options;
    options.holdsTheTerminal = true;  // the terminal's own descriptors 0 to 2
    const std::optional<int> status =
        runChild(arguments_.interpreter(), arguments_.get(), environment_.get(), options);
    return status ? childResult(*status) : -1;
  });
}

std::int16_t runChildProgram(Console& console, const char* path, const char* tail,
                             const HostPaths& paths) {
  return ChildLauncher(paths).run(console, path, tail);
}

}  // namespace launch

std::int16_t runChildProgram(Console& console, const char* path, const char* tail) {
  return launch::runChildProgram(console, path, tail, launch::systemHostPaths());
}

}  // namespace veltrane
