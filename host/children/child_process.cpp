#include "host/children/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "host/system/system_calls.h"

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

// The attributes that give the child every signal at its default and none blocked.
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

// What the child does with its standard streams before the program starts. Only built when
// a stream is redirected: the file actions take memory from the heap.
class StreamActions {
 public:
  explicit StreamActions(const ChildOptions& options) {
    const ChildStream* streams[] = {&options.input, &options.output, &options.error};
    for (int fd = 0; fd < 3; ++fd) {
      const int from = streams[fd]->from;
      if (from == ChildStream::kInherited) continue;
      if (!used_) {
        posix_spawn_file_actions_init(&actions_);
        used_ = true;
      }
      if (from == ChildStream::kDiscarded) {
        posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
      } else {
        posix_spawn_file_actions_adddup2(&actions_, from, fd);
      }
    }
  }
  ~StreamActions() {
    if (used_) posix_spawn_file_actions_destroy(&actions_);
  }
  StreamActions(const StreamActions&) = delete;
  StreamActions& operator=(const StreamActions&) = delete;
  const posix_spawn_file_actions_t* get() const { return used_ ? &actions_ : nullptr; }

 private:
  bool used_ = false;
  posix_spawn_file_actions_t actions_{};
};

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
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction fallback = ignore;
  fallback.sa_handler = SIG_DFL;
  restoreSignals();
  const std::size_t count = options.holdsTheTerminal ? kSignals.size() : 1;
  for (std::size_t i = 0; i < count; ++i) {
    const bool ignored = kSignals[i] == SIGINT || kSignals[i] == SIGQUIT;
    sigaction(kSignals[i], ignored ? &ignore : &fallback, &saved_[i]);
  }
  savedCount_ = count;

  const CleanSignalsAttribute attribute;
  const StreamActions actions(options);
  pid_t child = 0;
  if (posix_spawn(&child, program, actions.get(), attribute.get(), arguments, environment) != 0) {
    restoreSignals();
    return false;
  }
  child_ = child;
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
  this->ended();
  if (ended < 0) return std::nullopt;
  return status;
}

std::optional<int> ChildProcess::wait() { return reap(0); }

std::optional<int> ChildProcess::collectIfEnded() { return reap(WNOHANG); }

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (!running()) return;
  ::kill(child_, SIGTERM);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point giveUp = Clock::now() + grace;
  while (!collectIfEnded() && running()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now());
    if (left.count() <= 0) break;
    // Without a pidfd, looks again every 10 ms.
    pollfd target{endedFd(), POLLIN, 0};
    ::poll(&target, 1, target.fd >= 0 ? static_cast<int>(left.count()) : 10);
  }
  if (!running()) return;
  ::kill(child_, SIGKILL);
  wait();
}

void ChildProcess::ended() {
  child_ = -1;
  if (ended_ >= 0) ::close(ended_);
  ended_ = -1;
  restoreSignals();
}

void ChildProcess::restoreSignals() {
  for (std::size_t i = 0; i < savedCount_; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  savedCount_ = 0;
}

std::optional<int> runChild(const char* program, char* const* arguments, char* const* environment,
                            const ChildOptions& options) {
  ChildProcess child;
  if (!child.start(program, arguments, environment, options)) return std::nullopt;
  return child.wait();
}

}  // namespace veltrane
