#include "host/page_delivery.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/child_process.h"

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

// While the page is written, a reader that went away gives EPIPE and a file-size limit EFBIG,
// instead of signals that would end the program with the terminal still in its modes. They are
// ignored, not blocked: a blocked one would stay pending and strike afterwards.
class WriteSignalsIgnored {
 public:
  WriteSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      sigaction(kSignals[i], &ignore, &previous_[i]);
    }
  }
  ~WriteSignalsIgnored() {
    for (std::size_t i = 0; i < kSignals.size(); ++i)
      sigaction(kSignals[i], &previous_[i], nullptr);
  }
  WriteSignalsIgnored(const WriteSignalsIgnored&) = delete;
  WriteSignalsIgnored& operator=(const WriteSignalsIgnored&) = delete;

 private:
  static constexpr std::array<int, 2> kSignals = {SIGPIPE, SIGXFSZ};
  std::array<struct sigaction, kSignals.size()> previous_{};
};

// What writeWhole returns when the destination took nothing for the stall limit.
constexpr int kStalled = -1;

// Writes every byte to fd, which does not block: while the destination takes nothing, waits
// through wait. Returns 0 when every byte was written, kStalled, or the error that stopped it:
// a full disk, a file-size limit, a reader gone, a device error.
int writeWhole(int fd, std::string_view bytes, const PrinterWait& wait) {
  using Clock = std::chrono::steady_clock;
  const WriteSignalsIgnored guard;
  Clock::time_point giveUp = Clock::now() + wait.stallLimit;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      giveUp = Clock::now() + wait.stallLimit;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now());
      if (left.count() <= 0) return kStalled;
      const int timeoutMs = static_cast<int>(left.count());
      if (wait.untilReady) {
        wait.untilReady(fd, POLLOUT, timeoutMs);
      } else {
        pollfd target{fd, POLLOUT, 0};
        ::poll(&target, 1, timeoutMs);
      }
    } else if (written == 0) {
      return EIO;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

// What the system says of an error, in the English of the program's own texts.
std::string causeOf(int error) {
  const char* description = ::strerrordesc_np(error);
  return description == nullptr ? "error " + std::to_string(error) : description;
}

// The last part of a path, short enough to name it on the print panel.
std::string shownName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos && path.size() > 1) path.remove_prefix(slash + 1);
  return std::string(path);
}

// Why the default file is not written to, from what stands at its name; nothing for a regular
// file or a name not there yet.
std::optional<PrintFailure> refusedKind(mode_t mode, const std::string& name) {
  if (S_ISLNK(mode)) return PrintFailure{name + " is a link"};
  if (S_ISFIFO(mode)) return PrintFailure{name + " is a fifo"};
  if (S_ISCHR(mode) || S_ISBLK(mode)) return PrintFailure{name + " is a device"};
  return std::nullopt;
}

Delivery deliverToPath(const std::string& path, bool defaultFile, std::string_view page,
                       const PrinterWait& wait) {
  const std::string name = shownName(path);
  struct stat status {};
  // The default file is looked at first, so that a fifo planted there is not even opened; the
  // open and the look after it catch whatever is swapped in meanwhile.
  if (defaultFile && ::lstat(path.c_str(), &status) == 0) {
    if (auto refused = refusedKind(status.st_mode, name)) return {refused};
  }
  // Never blocking: a fifo that nobody reads fails at once at the open, and one whose reader
  // stopped reading (or a stalled device) is waited for only as long as the stall limit. A page
  // fits in a pipe whole, so a fifo takes all of it or none.
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK |
                    (defaultFile ? O_NOFOLLOW : 0);
  Descriptor file(::open(path.c_str(), flags, 0666));
  if (!file.valid()) {
    const int error = errno;
    if (defaultFile && error == ELOOP) return {PrintFailure{name + " is a link"}};
    return {PrintFailure{"cannot open " + name, causeOf(error)}};
  }
  if (::fstat(file.get(), &status) != 0) {
    const int error = errno;
    return {PrintFailure{"cannot open " + name, causeOf(error)}};
  }
  if (defaultFile) {
    if (auto refused = refusedKind(status.st_mode, name)) return {refused};
  }
  const bool terminal = ::isatty(file.get()) != 0;
  if (const int error = writeWhole(file.get(), page, wait); error != 0) {
    // Take back the part that was written: a file holds whole pages only.
    if (S_ISREG(status.st_mode)) {
      [[maybe_unused]] const int ignored = ::ftruncate(file.get(), status.st_size);
    }
    if (error == kStalled) return {PrintFailure{"printer not responding"}, terminal};
    return {PrintFailure{"cannot write " + name, causeOf(error)}, terminal};
  }
  if (!file.close()) {
    const int error = errno;
    return {PrintFailure{"cannot write " + name, causeOf(error)}, terminal};
  }
  return {std::nullopt, terminal};
}

// The first line of what was written to fd that holds more than blanks, without those at its
// ends; empty when there is none.
std::string firstLineIn(int fd) {
  std::array<char, 1024> bytes{};
  const ssize_t count = ::pread(fd, bytes.data(), bytes.size(), 0);
  std::string_view text(bytes.data(), count > 0 ? static_cast<std::size_t>(count) : 0);
  constexpr std::string_view kBlanks = " \t\r\v\f";
  while (!text.empty()) {
    std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    const std::size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) continue;
    line = line.substr(first);
    return std::string(line.substr(0, line.find_last_not_of(kBlanks) + 1));
  }
  return {};
}

// How a command ended, for a failure where it said nothing.
std::string endOf(const std::optional<int>& status) {
  if (!status) return {};
  if (WIFEXITED(*status)) return "exit status " + std::to_string(WEXITSTATUS(*status));
  if (WIFSIGNALED(*status)) {
    const char* name = ::sigabbrev_np(WTERMSIG(*status));
    return name == nullptr ? "ended by signal " + std::to_string(WTERMSIG(*status))
                           : std::string("ended by SIG") + name;
  }
  return {};
}

// How long a print command asked to end (when the program is) may take before it is killed.
constexpr std::chrono::milliseconds kCommandGrace{1000};

// Waits for the command to end: through wait where it can, so that a signal that asks the
// program to end ends it meanwhile, at once, even while a command hangs (a print queue that
// never answers). The command is then asked to end too and waited for, so none is left behind.
std::optional<int> waitForCommand(ChildProcess& child, const PrinterWait& wait) {
  if (!wait.untilReady || child.endedFd() < 0) return child.wait();
  try {
    while (child.running()) {
      if (const std::optional<int> status = child.collectIfEnded()) return status;
      wait.untilReady(child.endedFd(), POLLIN, -1);
    }
  } catch (...) {
    child.stop(kCommandGrace);
    throw;
  }
  return std::nullopt;
}

// The program keeps the pipe's read end open as well: a command that ends without reading
// leaves bytes in the pipe, which tells reliably that the page never reached it. A page of at
// most PIPE_BUF bytes always fits in the pipe, so the write cannot block on such a command.
// The command's error output goes to an anonymous file in memory, read once it has ended: a
// pipe could fill up and hold the command, or be held open by a job it left running.
Delivery deliverToCommand(const std::string& command, std::string_view page,
                          const PrinterWait& wait) {
  if (page.size() > PIPE_BUF) return {PrintFailure{"page too long"}};
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {PrintFailure{"cannot start command"}};
  Descriptor readEnd(ends[0]);
  Descriptor writeEnd(ends[1]);
  Descriptor errors(::memfd_create("veltrane-print-errors", MFD_CLOEXEC));
  // The command's own output goes nowhere, so that nothing it says lands on the screen; it
  // searches only the absolute entries of PATH.
  const ChildEnvironment environment;
  std::string shell = "sh";
  std::string flag = "-c";
  std::string line = command;
  char* arguments[] = {shell.data(), flag.data(), line.data(), nullptr};
  ChildOptions options;
  options.input.from = readEnd.get();
  options.output.from = ChildStream::kDiscarded;
  options.error.from = errors.valid() ? errors.get() : ChildStream::kDiscarded;
  ChildProcess child;
  if (!child.start("/bin/sh", arguments, environment.get(), options)) {
    return {PrintFailure{"cannot start command"}};
  }
  const bool written = writeWhole(writeEnd.get(), page, PrinterWait{}) == 0;
  writeEnd.close();  // the command sees the end of its input
  const std::optional<int> status = waitForCommand(child, wait);
  int unread = 0;
  const bool unreadKnown = ::ioctl(readEnd.get(), FIONREAD, &unread) == 0;

  // A command can write to the terminal itself (a prompt on /dev/tty), whatever its streams.
  const auto failed = [&](std::string reason, bool withEnd) {
    std::string said = errors.valid() ? firstLineIn(errors.get()) : std::string();
    if (said.empty() && withEnd) said = endOf(status);
    return Delivery{PrintFailure{std::move(reason), std::move(said)}, true};
  };
  if (!status || !WIFEXITED(*status)) return failed("command failed", true);
  if (WEXITSTATUS(*status) == kCommandNotFound) return failed("command not found", true);
  if (WEXITSTATUS(*status) != 0) return failed("command failed", true);
  if (!written || !unreadKnown || unread > 0) return failed("command did not read", false);
  return {std::nullopt, true};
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

SystemPrinter::SystemPrinter(Terminal& terminal, PrinterDestination destination)
    : terminal_(terminal), destination_(std::move(destination)) {}

std::optional<PrintFailure> SystemPrinter::print(std::string_view page) {
  // A destination that takes nothing for a while is waited for through the terminal, so that
  // Ctrl-C and the other ending signals end the program then as at any key.
  const PrinterWait wait{
      [this](int fd, short events, int timeoutMs) { terminal_.waitReady(fd, events, timeoutMs); }};
  const Delivery delivery = deliverPage(destination_, page, wait);
  if (delivery.terminalTouched) terminal_.takeBack();
  return delivery.failure;
}

Delivery deliverPage(const PrinterDestination& destination, std::string_view page,
                     const PrinterWait& wait) {
  if (destination.kind == PrinterDestination::Kind::kCommand) {
    return deliverToCommand(destination.target, page, wait);
  }
  return deliverToPath(destination.target,
                       destination.kind == PrinterDestination::Kind::kDefaultFile, page, wait);
}

}  // namespace veltrane
