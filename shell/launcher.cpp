#include "shell/launcher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "console/console.h"

namespace veltrane {

namespace launch {

namespace {

constexpr std::string_view kCommandInterpreter = "\\command.com";
constexpr std::string_view kCompanionProbe = "velinf.com";
constexpr std::string_view kPathPrefix = "PATH=";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string systemDefaultPath() {
  const std::size_t size = confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/bin:/usr/bin";
  std::string path(size, '\0');
  confstr(_CS_PATH, path.data(), size);
  path.resize(size - 1);
  return path;
}

// The absolute entries of a PATH, joined again.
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

// While a child runs, Ctrl-C and Ctrl-\ end only the child, as with system(3); Ctrl-Z stops
// the program together with the child, as a shell's job control expects (the terminal's own
// stop handling would otherwise take the terminal back from the child); SIGCHLD is at its
// default so that the child's status can be collected. The saved actions come back exactly on
// every path.
class ChildSignals {
 public:
  ChildSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction fallback = ignore;
    fallback.sa_handler = SIG_DFL;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      sigaction(kSignals[i], kIgnored[i] ? &ignore : &fallback, &saved_[i]);
    }
  }
  ~ChildSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }
  ChildSignals(const ChildSignals&) = delete;
  ChildSignals& operator=(const ChildSignals&) = delete;

 private:
  static constexpr std::array<int, 4> kSignals = {SIGINT, SIGQUIT, SIGTSTP, SIGCHLD};
  static constexpr std::array<bool, 4> kIgnored = {true, true, false, false};
  std::array<struct sigaction, 4> saved_{};
};

// The child starts with every signal at its default and none blocked, whatever the parent
// ignores or blocks at the moment.
class CleanSignalsAttribute {
 public:
  CleanSignalsAttribute() {
    posix_spawnattr_init(&attribute_);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attribute_, &all);
    posix_spawnattr_setsigmask(&attribute_, &none);
    posix_spawnattr_setflags(&attribute_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~CleanSignalsAttribute() { posix_spawnattr_destroy(&attribute_); }
  CleanSignalsAttribute(const CleanSignalsAttribute&) = delete;
  CleanSignalsAttribute& operator=(const CleanSignalsAttribute&) = delete;
  const posix_spawnattr_t* get() const { return &attribute_; }

 private:
  posix_spawnattr_t attribute_;
};

// Starts the program (argv[0]) with the terminal on descriptors 0 to 2 and waits.
std::int16_t spawnAndWait(char* const* argv, char* const* envp) {
  const ChildSignals signals;
  const CleanSignalsAttribute attribute;
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], nullptr, attribute.get(), argv, envp) != 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return childResult(status);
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

bool hostArguments(const LaunchStorage& storage, HostArguments& out) {
  if (!equalsIgnoringCase(storage.path.data(), kCommandInterpreter)) return false;
  std::string_view tail = tailText(storage.tail);
  while (!tail.empty() && (tail.front() == ' ' || tail.front() == '\t')) tail.remove_prefix(1);
  out.withCommand = tail.size() >= 2 && tail[0] == '/' && (tail[1] == 'c' || tail[1] == 'C');
  const std::string_view command = out.withCommand ? tail.substr(2) : std::string_view();
  command.copy(out.command.data(), command.size());
  out.command[command.size()] = '\0';
  return true;
}

std::optional<std::vector<std::string>> hostCommand(const LaunchStorage& storage,
                                                    const HostPaths& paths) {
  HostArguments arguments;
  if (!hostArguments(storage, arguments)) return std::nullopt;
  if (!arguments.withCommand) return std::vector<std::string>{paths.interpreter};
  return std::vector<std::string>{paths.interpreter, "-c", arguments.command.data()};
}

std::string childSearchPath(const char* path, const std::string& companionDirectory) {
  std::string rest = absoluteEntries(path == nullptr ? systemDefaultPath() : path);
  if (companionDirectory.empty()) {
    // An empty PATH would make the interpreter look in the current directory.
    return rest.empty() ? absoluteEntries(systemDefaultPath()) : rest;
  }
  return rest.empty() ? companionDirectory : companionDirectory + ":" + rest;
}

std::vector<std::string> childEnvironment(const char* const* environment,
                                          const std::string& companionDirectory) {
  std::vector<std::string> copy;
  const char* path = nullptr;
  std::size_t pathAt = 0;
  for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.starts_with(kPathPrefix)) {
      if (path != nullptr) continue;  // a second PATH would leave the choice to the child
      path = *entry + kPathPrefix.size();
      pathAt = copy.size();
    }
    copy.emplace_back(text);
  }
  const std::string search = std::string(kPathPrefix) + childSearchPath(path, companionDirectory);
  if (path == nullptr) {
    copy.push_back(search);
  } else {
    copy[pathAt] = search;
  }
  return copy;
}

std::int16_t childResult(int waitStatus) {
  if (WIFEXITED(waitStatus)) return static_cast<std::int16_t>(WEXITSTATUS(waitStatus) & 0xFF);
  if (!WIFSIGNALED(waitStatus)) return -1;
  const int signal = WTERMSIG(waitStatus);
  const int how = signal == SIGINT ? 1 : 2;
  return static_cast<std::int16_t>(how << 8 | (signal & 0xFF));
}

ChildLauncher::ChildLauncher(HostPaths paths, const char* const* environment)
    : paths_(std::move(paths)),
      environment_(childEnvironment(environment, paths_.companionDirectory)) {
  environmentPointers_.reserve(environment_.size() + 1);
  for (std::string& entry : environment_) environmentPointers_.push_back(entry.data());
  environmentPointers_.push_back(nullptr);
}

std::int16_t ChildLauncher::run(Console& console, const char* path, const char* tail) {
  if (!fillLaunchStorage(path, tail, storage_) || !hostArguments(storage_, arguments_)) return -1;
  char* const argv[] = {paths_.interpreter.data(), arguments_.withCommand ? switch_.data() : nullptr,
                        arguments_.command.data(), nullptr};
  return console.outside([&] { return spawnAndWait(argv, environmentPointers_.data()); });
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
