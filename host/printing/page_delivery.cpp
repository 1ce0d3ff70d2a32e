#include "host/printing/page_delivery.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/children/child_process.h"

namespace veltrane {

namespace {

constexpr int kCommandNotFound = 127;  // what the shell exits with

// What a print queue lists the report as.
const std::string kJobTitle = "Veltrane report";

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

// How a delivery waits while a destination takes nothing for now: through the terminal.
struct Wait {
  NativeTerminal& terminal;
  std::chrono::milliseconds stallLimit;
};

// What writeWhole returns when the destination took nothing for the stall limit.
constexpr int kStalled = -1;

// Writes every byte to fd: where fd does not block, waits while the destination takes nothing.
// Returns 0 when every byte was written, kStalled, or the error that stopped it: a full disk, a
// file-size limit, a reader gone, a device error.
int writeWhole(int fd, std::string_view bytes, const Wait& wait) {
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
      wait.terminal.waitReady(fd, POLLOUT, static_cast<int>(left.count()));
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

PrintOutcome deliverToPath(const std::string& path, bool defaultFile, std::string_view page,
                           const Wait& wait) {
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
  const auto written = [&]() -> std::optional<PrintFailure> {
    if (const int error = writeWhole(file.get(), page, wait); error != 0) {
      // Take back the part that was written: a file holds whole pages only.
      if (S_ISREG(status.st_mode)) {
        [[maybe_unused]] const int ignored = ::ftruncate(file.get(), status.st_size);
      }
      if (error == kStalled) return PrintFailure{"printer not responding"};
      return PrintFailure{"cannot write " + name, causeOf(error)};
    }
    if (!file.close()) {
      const int error = errno;
      return PrintFailure{"cannot write " + name, causeOf(error)};
    }
    return std::nullopt;
  };
  // The page went to a terminal: what it shows may no longer be what the program drew.
  const bool terminal = ::isatty(file.get()) != 0;
  PrintOutcome outcome{written()};
  if (terminal) wait.terminal.takeBack();
  return outcome;
}

// The first line of a command's error output that holds more than blanks, without those at its
// ends, taken in as the output comes: what follows that line, and what goes beyond the limit,
// is dropped, so that what is kept stays small whatever the command writes.
class FirstLine {
 public:
  void take(std::string_view bytes) {
    while (!found_ && !bytes.empty()) {
      const std::size_t end = bytes.find('\n');
      const std::string_view part = bytes.substr(0, end);
      line_.append(part.substr(0, kPrintMessageLimit - std::min(line_.size(), kPrintMessageLimit)));
      if (end == std::string_view::npos) return;
      bytes.remove_prefix(end + 1);
      if (!trimmed().empty()) {
        found_ = true;
      } else {
        line_.clear();
      }
    }
  }
  // Also a last line that no line feed ended.
  std::string line() const { return std::string(trimmed()); }

 private:
  std::string_view trimmed() const {
    constexpr std::string_view kBlanks = " \t\r\v\f";
    const std::string_view text = line_;
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) + 1 - first);
  }

  std::string line_;
  bool found_ = false;
};

// How much of the error output is read at one go: then the program looks again whether the
// command has ended, or a signal asks the program to end, even while the command writes on.
constexpr std::size_t kErrorsAtOnce = 1 << 20;

// Reads what the error output holds for now, without waiting; false once it has ended (every
// writer closed it) or cannot be read.
bool readErrors(int fd, FirstLine& said) {
  std::array<char, 16384> bytes;
  std::size_t limit = kErrorsAtOnce;
  while (limit > 0) {
    const ssize_t count = ::read(fd, bytes.data(), std::min(bytes.size(), limit));
    if (count > 0) {
      said.take({bytes.data(), static_cast<std::size_t>(count)});
      limit -= static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  return true;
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
// How often a command is looked at where the system cannot tell when it ends.
constexpr int kLookAgainMs = 20;

// Waits for the command to end, reading its error output meanwhile, so that a command that
// writes much there is never held by a full pipe. The waits go through wait where it can, so
// that a signal that asks the program to end ends it meanwhile, at once, even while a command
// hangs (a print queue that never answers); the command is then asked to end too and waited
// for, so none is left behind. One descriptor stands for both the command's end and its error
// output: an epoll set, which polls readable when either does.
std::optional<int> waitForCommand(ChildProcess& child, int errors, FirstLine& said,
                                  NativeTerminal& terminal) {
  Descriptor both(::epoll_create1(EPOLL_CLOEXEC));
  const int ended = child.endedFd();
  epoll_event event{};
  event.events = EPOLLIN;
  bool errorsOpen = true;
  if (both.valid()) {
    if (ended >= 0) ::epoll_ctl(both.get(), EPOLL_CTL_ADD, ended, &event);
    errorsOpen = ::epoll_ctl(both.get(), EPOLL_CTL_ADD, errors, &event) == 0;
  }
  const int timeoutMs = both.valid() && ended >= 0 ? -1 : kLookAgainMs;
  try {
    while (child.running()) {
      if (errorsOpen && !readErrors(errors, said)) {
        errorsOpen = false;  // its end would poll readable for ever
        if (both.valid()) ::epoll_ctl(both.get(), EPOLL_CTL_DEL, errors, nullptr);
      }
      if (const std::optional<int> status = child.collectIfEnded()) {
        // What it wrote before it ended is in the pipe (at most a pipe's worth); a job it left
        // running that writes on is not waited for.
        if (errorsOpen) readErrors(errors, said);
        return status;
      }
      terminal.waitReady(both.valid() ? both.get() : errors, POLLIN, timeoutMs);
    }
  } catch (...) {
    child.stop(kCommandGrace);
    throw;
  }
  return std::nullopt;
}

// Runs the program with the page on its standard input. The program keeps the pipe's read end
// open as well: a command that ends without reading leaves bytes in the pipe, which tells
// reliably that the page never reached it. A page of at most PIPE_BUF bytes always fits in the
// pipe, so the write cannot block on such a command. The error output comes through a pipe of
// its own, read as it comes, and only until the command has ended: a job it left running may
// hold that pipe open.
PrintOutcome deliverToProgram(const std::string& program, std::vector<std::string> arguments,
                              std::string_view page, const Wait& wait) {
  if (page.size() > PIPE_BUF) return {PrintFailure{"page too long"}};
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {PrintFailure{"cannot start command"}};
  Descriptor readEnd(ends[0]);
  Descriptor writeEnd(ends[1]);
  int errorEnds[2];
  if (::pipe2(errorEnds, O_CLOEXEC) != 0) return {PrintFailure{"cannot start command"}};
  Descriptor errors(errorEnds[0]);
  Descriptor errorsWriteEnd(errorEnds[1]);
  // Only the program's own end: the command's stays blocking, as any program expects.
  ::fcntl(errors.get(), F_SETFL, ::fcntl(errors.get(), F_GETFL) | O_NONBLOCK);
  // The command's own output goes nowhere, so that nothing it says lands on the screen; it
  // searches only the absolute entries of PATH.
  const ChildEnvironment environment;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ChildOptions options;
  options.input.from = readEnd.get();
  options.output.from = ChildStream::kDiscarded;
  options.error.from = errorsWriteEnd.get();
  ChildProcess child;
  if (!child.start(program.c_str(), argv.data(), environment.get(), options)) {
    return {PrintFailure{"cannot start command"}};
  }
  errorsWriteEnd.close();  // so that the error output ends with the command
  const bool written = writeWhole(writeEnd.get(), page, wait) == 0;  // a blocking write
  writeEnd.close();  // the command sees the end of its input
  FirstLine said;
  const std::optional<int> status = waitForCommand(child, errors.get(), said, wait.terminal);
  int unread = 0;
  const bool unreadKnown = ::ioctl(readEnd.get(), FIONREAD, &unread) == 0;
  // A command can write to the terminal itself (a prompt on /dev/tty), whatever its streams.
  wait.terminal.takeBack();

  const auto failed = [&](std::string reason, bool withEnd) {
    std::string cause = said.line();
    if (cause.empty() && withEnd) cause = endOf(status);
    return PrintOutcome{PrintFailure{std::move(reason), std::move(cause)}};
  };
  if (!status || !WIFEXITED(*status)) return failed("command failed", true);
  if (WEXITSTATUS(*status) == kCommandNotFound) return failed("command not found", true);
  if (WEXITSTATUS(*status) != 0) return failed("command failed", true);
  if (!written || !unreadKnown || unread > 0) return failed("command did not read", false);
  return {std::nullopt, said.line()};
}

PrintOutcome deliverToCommand(const std::string& command, std::string_view page, const Wait& wait) {
  return deliverToProgram("/bin/sh", {"sh", "-c", command}, page, wait);
}

// The spooler's own commands, run without a shell, so that a queue's name is only a name. The
// page goes in UTF-8: a print queue takes text in it (and a queue that takes the page as it is,
// raw, passes it on to a printer of today); code page 437 would print as other characters. The
// lines keep their carriage returns: a queue's text filter goes back to the line's start at
// one, and a printer behind a raw queue needs it, or the lines go down in a staircase.
PrintOutcome deliverToSpooler(const std::string& queue, std::string_view text, const Wait& wait) {
  const std::string search = childSearchPath(std::getenv("PATH"));
  std::vector<std::string> arguments;
  std::string program = findProgram("lp", search);
  if (!program.empty()) {
    arguments = {"lp", "-t", kJobTitle};
    if (!queue.empty()) arguments.insert(arguments.end(), {"-d", queue});
  } else if (!(program = findProgram("lpr", search)).empty()) {
    arguments = {"lpr", "-T", kJobTitle};
    if (!queue.empty()) arguments.insert(arguments.end(), {"-P", queue});
  } else {
    return {PrintFailure{"command not found", "neither lp nor lpr is on the search path"}};
  }
  return deliverToProgram(program, std::move(arguments), text, wait);
}

}  // namespace

PrinterDestination parsePrinterDestination(const char* setting) {
  const std::string_view value = setting == nullptr ? std::string_view() : setting;
  if (value.empty()) return PrinterDestination{};
  if (value == "lp" || value.starts_with("lp:")) {
    return PrinterDestination{PrinterDestination::Kind::kSpooler,
                              std::string(value.substr(std::min<std::size_t>(value.size(), 3)))};
  }
  if (value.front() == '|') {
    return PrinterDestination{PrinterDestination::Kind::kCommand, std::string(value.substr(1))};
  }
  return PrinterDestination{PrinterDestination::Kind::kPath, std::string(value)};
}

PrinterDestination printerDestinationFromEnvironment() {
  return parsePrinterDestination(std::getenv("VELTRANE_PRINTER"));
}

PrintOutcome deliverPage(const PrinterDestination& destination, const PrintedPage& page,
                         NativeTerminal& terminal, std::chrono::milliseconds stallLimit) {
  const Wait wait{terminal, stallLimit};
  if (destination.kind == PrinterDestination::Kind::kCommand) {
    return deliverToCommand(destination.target, page.bytes, wait);
  }
  if (destination.kind == PrinterDestination::Kind::kSpooler) {
    return deliverToSpooler(destination.target, page.text, wait);
  }
  return deliverToPath(destination.target,
                       destination.kind == PrinterDestination::Kind::kDefaultFile, page.bytes,
                       wait);
}

}  // namespace veltrane
