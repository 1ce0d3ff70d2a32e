#include "assessment/printer.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace veltrane {

namespace {

constexpr int kCommandNotFound = 127;  // what the shell exits with

// A file descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // False when the close reports an error: what was written may not have arrived.
  bool close() {
    if (fd_ < 0) return true;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
  }

 private:
  int fd_;
};

// While the page is written a reader that went away gives EPIPE instead of ending the program.
class BrokenPipeIgnored {
 public:
  BrokenPipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~BrokenPipeIgnored() { sigaction(SIGPIPE, &previous_, nullptr); }
  BrokenPipeIgnored(const BrokenPipeIgnored&) = delete;
  BrokenPipeIgnored& operator=(const BrokenPipeIgnored&) = delete;

 private:
  struct sigaction previous_ {};
};

bool writeWhole(int fd, std::string_view bytes) {
  const BrokenPipeIgnored guard;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;  // a full disk, a reader gone, a device error
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The last part of a path, fit to show on one line of the screen.
std::string shownName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos && path.size() > 1) path.remove_prefix(slash + 1);
  std::string name(path);
  for (char& c : name) {
    const auto code = static_cast<unsigned char>(c);
    if (code < ' ' || code >= 127) c = '?';
  }
  return name;
}

std::optional<std::string> deliverToPath(const std::string& path, std::string_view page) {
  const std::string name = shownName(path);
  // Without blocking at the open, a fifo that nobody reads fails at once instead of hanging.
  Descriptor file(::open(path.c_str(),
                         O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666));
  if (!file.valid()) return "cannot open " + name;
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return "cannot open " + name;
  }
  struct stat status {};
  const bool regular = ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode);
  if (!writeWhole(file.get(), page)) {
    // Take back the part that was written: a file holds whole pages only.
    if (regular) {
      [[maybe_unused]] const int ignored = ::ftruncate(file.get(), status.st_size);
    }
    return "cannot write " + name;
  }
  if (!file.close()) return "cannot write " + name;
  return std::nullopt;
}

// Starts /bin/sh -c command with input as its standard input and its other output discarded,
// so that nothing it says lands on the screen; the shell starts with default signal handling.
bool spawnShell(const std::string& command, int input, pid_t& child) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigdefault(&attributes, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string shell = "sh";
  std::string flag = "-c";
  std::string line = command;
  char* arguments[] = {shell.data(), flag.data(), line.data(), nullptr};
  const int error = ::posix_spawn(&child, "/bin/sh", &actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0;
}

std::optional<int> waitFor(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

// The program keeps the pipe's read end open as well: a command that ends without reading
// leaves bytes in the pipe, which tells reliably that the page never reached it. A page of at
// most PIPE_BUF bytes always fits in the pipe, so the write cannot block on such a command.
std::optional<std::string> deliverToCommand(const std::string& command, std::string_view page) {
  if (page.size() > PIPE_BUF) return "page too long";
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return "cannot start command";
  Descriptor readEnd(ends[0]);
  Descriptor writeEnd(ends[1]);
  pid_t child = 0;
  if (!spawnShell(command, readEnd.get(), child)) return "cannot start command";
  const bool written = writeWhole(writeEnd.get(), page);
  writeEnd.close();  // the command sees the end of its input
  const std::optional<int> status = waitFor(child);
  int unread = 0;
  const bool unreadKnown = ::ioctl(readEnd.get(), FIONREAD, &unread) == 0;

  if (!status || !WIFEXITED(*status)) return "command failed";
  if (WEXITSTATUS(*status) == kCommandNotFound) return "command not found";
  if (WEXITSTATUS(*status) != 0) return "command failed";
  if (!written || !unreadKnown || unread > 0) return "command did not read";
  return std::nullopt;
}

}  // namespace

PrinterDestination parsePrinterDestination(const char* setting) {
  const std::string_view value = setting == nullptr ? std::string_view() : setting;
  if (value.empty()) return PrinterDestination{};
  if (value.front() == '|') {
    return PrinterDestination{PrinterDestination::Kind::kCommand, std::string(value.substr(1))};
  }
  return PrinterDestination{PrinterDestination::Kind::kPath, std::string(value)};
}

PrinterDestination printerDestinationFromEnvironment() {
  return parsePrinterDestination(std::getenv("VELTRANE_PRINTER"));
}

std::optional<std::string> deliverPage(const PrinterDestination& destination,
                                       std::string_view page) {
  if (destination.kind == PrinterDestination::Kind::kCommand) {
    return deliverToCommand(destination.target, page);
  }
  return deliverToPath(destination.target, page);
}

}  // namespace veltrane
