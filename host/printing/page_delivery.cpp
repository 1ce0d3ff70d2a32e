#include "host/printing/page_delivery.h"

#include <fcntl.h>
#include <iconv.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "console/cp437.h"
#include "host/children/child_process.h"
#include "host/system/signals.h"
#include "host/system/system_calls.h"

// POSIX has the program declare it: not every system's headers do.
extern "C" char** environ;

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

// What writeWhole returns when the destination took nothing for the stall limit, and when the
// person asked to stop waiting (Escape).
constexpr int kStalled = -1;
constexpr int kStopped = -2;

// What a page not delivered because the person stopped the wait says.
const std::string kStoppedReason = "stopped";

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
      // Keys typed meanwhile were meant for no screen; Escape stops the wait.
      if (!wait.terminal.waitReadyDroppingKeys(fd, POLLOUT, static_cast<int>(left.count()))) {
        return kStopped;
      }
    } else if (written == 0) {
      return EIO;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

// What the system says of an error: in English, as the program leaves the locale's messages
// alone.
std::string causeOf(int error) {
  const char* description = std::strerror(error);
  return description == nullptr ? "error " + std::to_string(error) : description;
}

// The last part of a path, short enough to name it on the print panel.
std::string shownName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos && path.size() > 1) path.remove_prefix(slash + 1);
  return std::string(path);
}

// The path from the root, for the line that says where the report went: a relative one is
// taken from the current directory, and links are left as they are.
std::string absolutePath(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::array<char, PATH_MAX> directory{};
  if (::getcwd(directory.data(), directory.size()) == nullptr) return path;
  std::string whole = directory.data();
  std::string_view rest = path;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  if (!whole.ends_with('/')) whole += '/';
  return whole + std::string(rest);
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
      if (error == kStopped) return PrintFailure{kStoppedReason};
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
  if (!outcome.failure) outcome.where = S_ISREG(status.st_mode) ? absolutePath(path) : path;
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

// How much of a command's output is read at one go: then the program looks again whether the
// command has ended, or a signal asks the program to end, even while the command writes on.
constexpr std::size_t kOutputAtOnce = 1 << 20;

// How much of the spooler's standard output is kept: its list of a queue's options runs to a
// few tens of kilobytes.
constexpr std::size_t kSpoolerOutputLimit = 256 * 1024;

// Reads what the descriptor holds for now, without waiting, handing it to take; false once it
// has ended (every writer closed it) or cannot be read.
bool readAvailable(int fd, const std::function<void(std::string_view)>& take) {
  std::array<char, 16384> bytes;
  std::size_t limit = kOutputAtOnce;
  while (limit > 0) {
    const ssize_t count = ::read(fd, bytes.data(), std::min(bytes.size(), limit));
    if (count > 0) {
      take({bytes.data(), static_cast<std::size_t>(count)});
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
    const std::string name = signalName(WTERMSIG(*status));
    return name.empty() ? "ended by signal " + std::to_string(WTERMSIG(*status))
                        : "ended by " + name;
  }
  return {};
}

using Clock = std::chrono::steady_clock;

// A stream of the command's that the program reads as it comes.
struct Reading {
  int fd;
  std::function<void(std::string_view)> take;
  bool open = true;
};

// What came of a command run with the page (or nothing) on its standard input.
struct CommandRun {
  bool started = false;
  bool stopped = false;  // the person asked to stop: it was ended
  bool late = false;     // it had not ended by its deadline: it was ended
  std::optional<int> status;
  bool inputRead = false;  // the whole page went in and the command read all of it
  std::string errorLine;   // the first line of its error output
  std::string output;      // its standard output, as much as is kept, where it is kept
};

// Waits for the command to end, reading its output meanwhile, so that a command that writes
// much is never held by a full pipe. The waits go through wait where it can, so that a signal
// that asks the program to end ends it meanwhile, at once, even while a command hangs (a print
// queue that never answers); the command is then asked to end too and waited for, so none is
// left behind. So it is when the person asks to stop, or the deadline passes. One descriptor
// stands for both the command's end and its output, where the system has one that polls
// readable when any does; elsewhere an open stream is waited on, and the command looked at
// again every ChildProcess::kLookAgainMs.
std::optional<int> waitForCommand(ChildProcess& child, std::vector<Reading>& streams,
                                  NativeTerminal& terminal,
                                  std::optional<Clock::time_point> deadline, bool& stopped,
                                  bool& late) {
  ReadableSet all;
  const int ended = child.endedFd();
  const bool polled = all.valid() && ended >= 0 && all.add(ended);
  if (all.valid()) {
    for (Reading& stream : streams) stream.open = all.add(stream.fd);
  }
  try {
    while (child.running()) {
      for (Reading& stream : streams) {
        if (stream.open && !readAvailable(stream.fd, stream.take)) {
          stream.open = false;  // its end would poll readable for ever
          all.remove(stream.fd);
        }
      }
      if (const std::optional<int> status = child.collectIfEnded()) {
        // What it wrote before it ended is in the pipes (at most a pipe's worth); a job it left
        // running that writes on is not waited for.
        for (Reading& stream : streams) {
          if (stream.open) readAvailable(stream.fd, stream.take);
        }
        return status;
      }
      int timeoutMs = polled ? -1 : ChildProcess::kLookAgainMs;
      if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        if (left.count() <= 0) {
          late = true;
          break;
        }
        timeoutMs = timeoutMs < 0 ? static_cast<int>(left.count())
                                  : std::min(timeoutMs, static_cast<int>(left.count()));
      }
      // Without a set, on a stream still open (a closed one would poll readable at once, again
      // and again), else on the time alone.
      int on = all.fd();
      if (!all.valid()) {
        const auto open = std::find_if(streams.begin(), streams.end(),
                                       [](const Reading& stream) { return stream.open; });
        on = open == streams.end() ? -1 : open->fd;
      }
      if (!terminal.waitReadyDroppingKeys(on, POLLIN, timeoutMs)) {
        stopped = true;
        break;
      }
    }
  } catch (...) {
    child.stop(ChildProcess::kGrace);
    throw;
  }
  if (stopped || late) child.stop(ChildProcess::kGrace);
  return std::nullopt;
}

// Runs the program with the input on its standard input. The program keeps the pipe's read end
// open as well: a command that ends without reading leaves bytes in the pipe, which tells
// reliably that the page never reached it. Input of at most PIPE_BUF bytes always fits in the
// pipe, so the write cannot block on such a command. The error output comes through a pipe of
// its own, read as it comes, and only until the command has ended: a job it left running may
// hold that pipe open. Its standard output is kept (up to a limit) when asked for, else it goes
// nowhere, so that nothing it says lands on the screen. It searches only the absolute entries
// of PATH.
CommandRun runCommand(const std::string& program, std::vector<std::string> arguments,
                      const ChildEnvironment& environment, std::string_view input, const Wait& wait,
                      bool keepOutput, std::optional<Clock::time_point> deadline = std::nullopt) {
  CommandRun run;
  int ends[2];
  if (!openPipe(ends)) return run;
  Descriptor readEnd(ends[0]);
  Descriptor writeEnd(ends[1]);
  int errorEnds[2];
  if (!openPipe(errorEnds)) return run;
  Descriptor errors(errorEnds[0]);
  Descriptor errorsWriteEnd(errorEnds[1]);
  int outputEnds[2] = {-1, -1};
  if (keepOutput && !openPipe(outputEnds)) return run;
  Descriptor output(outputEnds[0]);
  Descriptor outputWriteEnd(outputEnds[1]);
  // Only the program's own ends: the command's stay blocking, as any program expects.
  for (const int fd : {errors.get(), output.get()}) {
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ChildOptions options;
  options.input.from = readEnd.get();
  options.output.from = keepOutput ? outputWriteEnd.get() : ChildStream::kDiscarded;
  options.error.from = errorsWriteEnd.get();
  // Every stage of a pipeline in one group, which is stopped whole when the program ends.
  options.ownProcessGroup = true;
  ChildProcess child;
  if (!child.start(program.c_str(), argv.data(), environment.get(), options)) return run;
  run.started = true;
  errorsWriteEnd.close();  // so that the error output ends with the command
  outputWriteEnd.close();
  const bool written = writeWhole(writeEnd.get(), input, wait) == 0;  // a blocking write
  writeEnd.close();  // the command sees the end of its input
  FirstLine said;
  std::vector<Reading> streams{
      {errors.get(), [&said](std::string_view bytes) { said.take(bytes); }}};
  if (keepOutput) {
    streams.push_back(
        {output.get(), [&run](std::string_view bytes) {
           run.output.append(bytes.substr(
               0, kSpoolerOutputLimit - std::min(run.output.size(), kSpoolerOutputLimit)));
         }});
  }
  run.status = waitForCommand(child, streams, wait.terminal, deadline, run.stopped, run.late);
  run.errorLine = said.line();
  int unread = 0;
  run.inputRead = written && ::ioctl(readEnd.get(), FIONREAD, &unread) == 0 && unread == 0;
  return run;
}

// The page run through a command; a command can write to the terminal itself (a prompt on
// /dev/tty), whatever its streams.
PrintOutcome deliverThrough(const CommandRun& run) {
  if (!run.started) return {PrintFailure{"cannot start command"}};
  const auto failed = [&](std::string reason, bool withEnd) {
    std::string cause = run.errorLine;
    if (cause.empty() && withEnd) cause = endOf(run.status);
    return PrintOutcome{PrintFailure{std::move(reason), std::move(cause)}};
  };
  if (run.stopped) return {PrintFailure{kStoppedReason}};
  const std::optional<int>& status = run.status;
  if (!status || !WIFEXITED(*status)) return failed("command failed", true);
  if (WEXITSTATUS(*status) == kCommandNotFound) return failed("command not found", true);
  if (WEXITSTATUS(*status) != 0) return failed("command failed", true);
  if (!run.inputRead) return failed("command did not read", false);
  return {std::nullopt, run.errorLine};
}

PrintOutcome deliverToCommand(const std::string& command, std::string_view page, const Wait& wait) {
  if (page.size() > PIPE_BUF) return {PrintFailure{"page too long"}};
  const ChildEnvironment environment;
  const CommandRun run =
      runCommand("/bin/sh", {"sh", "-c", command}, environment, page, wait, false);
  // A command can write to the terminal itself (a prompt on /dev/tty), whatever its streams.
  if (run.started) wait.terminal.takeBack();
  PrintOutcome outcome = deliverThrough(run);
  if (!outcome.failure) outcome.where = "the command " + command;
  return outcome;
}

// How long the spooler may take to answer a question about a queue before the page is sent
// without its answer: a scheduler that hangs is waited for by lp alone.
constexpr std::chrono::seconds kQueryLimit{10};

// The environment of the spooler's commands: messages in the C locale, which the program reads
// and shows in the English of its own texts.
class SpoolerEnvironment {
 public:
  SpoolerEnvironment() {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      const std::string_view text = *entry;
      if (text.starts_with("LC_ALL=") || text.starts_with("LC_MESSAGES=") ||
          text.starts_with("LANGUAGE=") || text.starts_with("LANG=")) {
        continue;
      }
      entries_.emplace_back(text);
    }
    entries_.emplace_back("LC_ALL=C");
    for (std::string& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
    child_.emplace(pointers_.data(), std::string());
  }
  const ChildEnvironment& get() const { return *child_; }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
  std::optional<ChildEnvironment> child_;
};

// Runs one of the spooler's programs for what it says on its standard output, within the query
// limit: nothing where it is not there, failed or did not answer in time.
std::optional<std::string> askSpooler(const std::string& search, const char* name,
                                      std::vector<std::string> arguments,
                                      const SpoolerEnvironment& environment, const Wait& wait,
                                      bool& stopped) {
  const std::string program = findProgram(name, search);
  if (program.empty()) return std::nullopt;
  arguments.insert(arguments.begin(), name);
  const CommandRun run = runCommand(program, std::move(arguments), environment.get(), {}, wait,
                                    true, Clock::now() + kQueryLimit);
  if (run.stopped) stopped = true;
  if (!run.status || !WIFEXITED(*run.status) || WEXITSTATUS(*run.status) != 0) {
    return std::nullopt;
  }
  return run.output;
}

// The request id in what lp says of a job it took: "request id is Text-5 (1 file(s))".
std::string requestIdIn(std::string_view said) {
  constexpr std::string_view kSaid = "request id is ";
  const std::size_t at = said.find(kSaid);
  if (at == std::string_view::npos) return {};
  said.remove_prefix(at + kSaid.size());
  return std::string(said.substr(0, said.find_first_of(" \n")));
}

// The page with plain stand-ins for what is not ASCII (the rules as '-'), for a queue that
// converts text into an encoding without line characters.
std::string withPlainStandIns(std::string_view page) {
  std::string plain(page);
  for (char& c : plain) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code >= 0x80) c = cp437ToAscii(code);
  }
  return plain;
}

// Whether a text in that encoding can hold the report's rules: iconv is asked, as the queue's
// filter does. An encoding it does not know cannot.
bool encodingHoldsLines(const std::string& encoding) {
  const iconv_t converter = ::iconv_open(encoding.c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  char line[] = "\u2500";
  char* in = line;
  std::size_t inLeft = sizeof line - 1;
  std::array<char, 16> out{};
  char* at = out.data();
  std::size_t outLeft = out.size();
  const std::size_t converted = ::iconv(converter, &in, &inLeft, &at, &outLeft);
  ::iconv_close(converter);
  // Some converters stand in a '?' of their own and count it as irreversible.
  return converted == 0 && inLeft == 0;
}

// The queue named in the request id: what comes before its last '-'.
std::string queueOfRequest(const std::string& request) {
  const std::size_t dash = request.rfind('-');
  return dash == std::string::npos ? std::string() : request.substr(0, dash);
}

// The spooler's own commands, run without a shell, so that a queue's name is only a name. The
// page goes in UTF-8 (a print queue takes text in it, and a queue that takes the page as it is,
// raw, passes it on to a printer of today), unless the queue's text filter converts into an
// encoding that has no line characters: then with plain stand-ins. lp is told what the queue
// needs to print every line whole and with a margin, and the person's own options. The lines
// keep their carriage returns: a queue's text filter goes back to the line's start at one, and
// a printer behind a raw queue needs it, or the lines go down in a staircase.
PrintOutcome deliverToSpooler(const std::string& queue, const PrintedPage& page, const Wait& wait) {
  const std::string search = childSearchPath(std::getenv("PATH"));
  std::vector<std::string> personal;
  if (std::string bad; !lpOptionsFrom(std::getenv(kLpOptionsVariable), personal, bad)) {
    return {PrintFailure{"bad " + std::string(kLpOptionsVariable), "not an lp option: " + bad}};
  }
  const SpoolerEnvironment environment;
  std::vector<std::string> arguments;
  std::string program = findProgram("lp", search);
  const bool lp = !program.empty();
  if (lp) {
    arguments = {"lp", "-t", kJobTitle};
    if (!queue.empty()) arguments.insert(arguments.end(), {"-d", queue});
  } else if (!(program = findProgram("lpr", search)).empty()) {
    arguments = {"lpr", "-T", kJobTitle};
    if (!queue.empty()) arguments.insert(arguments.end(), {"-P", queue});
  } else {
    return {PrintFailure{"command not found", "neither lp nor lpr is on the search path"}};
  }

  // What the queue does with text, and which options the person's own settings hold.
  bool stopped = false;
  std::vector<std::string> whichQueue;
  if (!queue.empty()) whichQueue = {"-p", queue};
  std::vector<std::string> listing = whichQueue;
  listing.push_back("-l");
  const std::optional<std::string> options =
      askSpooler(search, "lpoptions", listing, environment, wait, stopped);
  const std::optional<std::string> set =
      options ? askSpooler(search, "lpoptions", whichQueue, environment, wait, stopped)
              : std::nullopt;
  if (stopped) return {PrintFailure{kStoppedReason}};
  const SpoolerJob job =
      planSpoolerJob(options.value_or(std::string()), set.value_or(std::string()), personal);
  for (const std::string& option : job.options) arguments.insert(arguments.end(), {"-o", option});

  const std::string text = job.plainStandIns ? cp437PrinterTextToUtf8(withPlainStandIns(page.bytes))
                                             : std::string(page.text);
  if (text.size() > PIPE_BUF) return {PrintFailure{"page too long"}};
  const CommandRun run =
      runCommand(program, std::move(arguments), environment.get(), text, wait, true);
  if (run.started) wait.terminal.takeBack();
  PrintOutcome delivery = deliverThrough(run);
  if (delivery.failure) {
    // A scheduler that is not running makes lp speak of queues that do not exist.
    if (!run.stopped && run.started) {
      const std::optional<std::string> state =
          askSpooler(search, "lpstat", {"-r"}, environment, wait, stopped);
      if (state && state->starts_with("scheduler is not running")) {
        std::string said = delivery.failure->cause;
        delivery.failure = PrintFailure{"the print scheduler is not running", said};
      }
    }
    return delivery;
  }
  const std::string request = requestIdIn(run.output);
  const std::string name = queue.empty() ? queueOfRequest(request) : queue;
  delivery.where = name.empty() ? std::string("the default print queue") : "queue " + name;
  if (!request.empty()) delivery.where += ", request " + request;
  if (lp && !name.empty()) {
    const std::optional<std::string> state =
        askSpooler(search, "lpstat", {"-p", name}, environment, wait, stopped);
    delivery.held = state && state->starts_with("printer " + name + " disabled");
  }
  return delivery;
}

}  // namespace

bool lpOptionsFrom(const char* setting, std::vector<std::string>& options, std::string& bad) {
  std::string_view rest = setting == nullptr ? std::string_view() : setting;
  constexpr std::string_view kBlanks = " \t\n";
  while (true) {
    const std::size_t start = rest.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return true;
    rest.remove_prefix(start);
    const std::string_view word = rest.substr(0, rest.find_first_of(kBlanks));
    rest.remove_prefix(word.size());
    if (word == "-o") continue;
    const std::size_t equals = word.find('=');
    if (equals == 0 || equals == std::string_view::npos || word.starts_with('-')) {
      bad = word;
      return false;
    }
    options.emplace_back(word);
  }
}

namespace {

// The name of an option in a "name=value" word.
std::string_view optionName(std::string_view word) { return word.substr(0, word.find('=')); }

// The options of a listing, each with its default choice.
std::map<std::string, std::string, std::less<>> defaultsIn(std::string_view listing) {
  std::map<std::string, std::string, std::less<>> defaults;
  while (!listing.empty()) {
    const std::string_view line = listing.substr(0, listing.find('\n'));
    listing.remove_prefix(std::min(listing.size(), line.size() + 1));
    const std::size_t slash = line.find('/');
    const std::size_t colon = line.rfind(": ");
    if (slash == std::string_view::npos || colon == std::string_view::npos || colon < slash) {
      continue;
    }
    std::string_view choices = line.substr(colon + 2);
    std::string chosen;
    while (!choices.empty()) {
      const std::string_view choice = choices.substr(0, choices.find(' '));
      choices.remove_prefix(std::min(choices.size(), choice.size() + 1));
      if (choice.starts_with('*')) chosen = choice.substr(1);
    }
    defaults.emplace(std::string(line.substr(0, slash)), chosen);
  }
  return defaults;
}

// The value the words (as lpoptions -p prints them: "name=value" and "name='a value'") give
// the option; nothing where they do not set it.
std::optional<std::string> valueIn(std::string_view words, std::string_view name) {
  for (std::size_t at = words.find(name); at != std::string_view::npos;
       at = words.find(name, at + 1)) {
    const bool starts = at == 0 || words[at - 1] == ' ';
    const std::string_view rest = words.substr(at + name.size());
    if (starts && rest.starts_with('=')) {
      const std::string_view value = rest.substr(1);
      return std::string(value.substr(0, value.find(' ')));
    }
  }
  return std::nullopt;
}

int numberOr(const std::string& text, int otherwise) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : otherwise;
}

// The widest line of the report, in columns: a rule and the blank before it.
constexpr int kReportColumns = 74;
// How many characters an inch a typesetting text filter sets where it is not told.
constexpr int kTypesetCharactersPerInch = 10;
constexpr int kPointsPerInch = 72;

// The width of a page size in points, as PPD files name them (a ".Fullbleed" or other variant
// is as wide); A4, the narrower of the common two, where the name is not known.
int pageWidthPoints(std::string_view size) {
  size = size.substr(0, size.find('.'));
  const struct {
    std::string_view name;
    int width;
  } sizes[] = {{"Letter", 612}, {"Legal", 612}, {"A4", 595},        {"A3", 842},
               {"A5", 420},     {"B5", 516},    {"Executive", 522}, {"Tabloid", 792}};
  for (const auto& known : sizes) {
    if (known.name == size) return known.width;
  }
  return 595;
}
// A text printer's width where its listing does not say: a line of 8 inches at 10 characters
// an inch.
constexpr int kTextColumns = 80;

}  // namespace

SpoolerJob planSpoolerJob(std::string_view listing, std::string_view set,
                          const std::vector<std::string>& personal) {
  SpoolerJob job;
  const auto defaults = defaultsIn(listing);
  const auto personalValue = [&](std::string_view name) -> std::optional<std::string> {
    std::optional<std::string> value;
    for (const std::string& word : personal) {
      if (optionName(word) == name) value = word.substr(name.size() + 1);
    }
    return value;
  };
  // What the person's settings or own options give the option, the latter first.
  const auto given = [&](std::string_view name) {
    std::optional<std::string> value = personalValue(name);
    return value ? value : valueIn(set, name);
  };
  const auto givenBy = [&](std::string_view name) { return given(name).has_value(); };
  const auto defaultOf = [&](std::string_view name) -> std::string {
    const auto found = defaults.find(name);
    return found == defaults.end() ? std::string() : found->second;
  };
  if (defaults.contains("PrinterEncoding")) {
    const std::string encoding =
        personalValue("PrinterEncoding").value_or(defaultOf("PrinterEncoding"));
    job.plainStandIns = !encodingHoldsLines(encoding);
  }
  if (defaults.contains("page-left")) {
    // Margins in columns, set by the text filter.
    const int columns = numberOr(defaultOf(defaultOf("PageSize") + "NumColumns"), kTextColumns);
    const int left = numberOr(personalValue("page-left").value_or(defaultOf("page-left")), 0);
    const int right = numberOr(personalValue("page-right").value_or(defaultOf("page-right")), 0);
    if (left + right + kReportColumns > columns) {
      for (const char* side : {"page-left", "page-right"}) {
        if (!givenBy(side)) job.options.push_back(std::string(side) + "=0");
      }
    }
  } else if (!defaults.empty()) {
    // Margins in points: 1.5 cm on each side the person left alone.
    int sides = 0;  // the left and right margins, together
    for (const char* side : {"page-left", "page-right", "page-top", "page-bottom"}) {
      const std::optional<std::string> value = given(side);
      if (!value) {
        job.options.push_back(std::string(side) + "=" + std::to_string(kTypesetMarginPoints));
      }
      if (side == std::string_view("page-left") || side == std::string_view("page-right")) {
        sides += value ? numberOr(*value, kTypesetMarginPoints) : kTypesetMarginPoints;
      }
    }
    // The report's widest line whole between them: smaller characters where it would wrap.
    const std::string size =
        given("PageSize").value_or(given("media").value_or(defaultOf("PageSize")));
    const int width = pageWidthPoints(size) - sides;
    if (!givenBy("cpi") && width > 0 &&
        kReportColumns * kPointsPerInch > width * kTypesetCharactersPerInch) {
      const int perInch = (kReportColumns * kPointsPerInch + width - 1) / width;
      job.options.push_back("cpi=" + std::to_string(perInch));
    }
  }
  job.options.insert(job.options.end(), personal.begin(), personal.end());
  return job;
}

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
  const auto delivered = [&] {
    if (destination.kind == PrinterDestination::Kind::kCommand) {
      return deliverToCommand(destination.target, page.bytes, wait);
    }
    if (destination.kind == PrinterDestination::Kind::kSpooler) {
      return deliverToSpooler(destination.target, page, wait);
    }
    return deliverToPath(destination.target,
                         destination.kind == PrinterDestination::Kind::kDefaultFile, page.bytes,
                         wait);
  };
  PrintOutcome outcome = delivered();
  // Keys typed since the last wait would answer what comes next before it is seen.
  terminal.dropTypedKeys();
  return outcome;
}

}  // namespace veltrane
