#include "host/printing/page_delivery.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "assessment/report.h"
#include "assessment/tests/test_support.h"
#include "console/cp437.h"
#include "console/terminal.h"
#include "host/terminal/tests/stand_in_native_terminal.h"
#include "tests/support/named_cases.h"
#include "tests/support/scoped.h"
#include "tests/support/stalled_fifo.h"

namespace veltrane {

void PrintTo(const PrintFailure& failure, std::ostream* out) {
  *out << "{\"" << failure.reason << "\", \"" << failure.cause << "\"}";
}

namespace {

using test_support::caseName;

using test_support::readFile;
using test_support::ScopedCwd;
using test_support::ScopedEnv;
using test_support::StalledFifo;
using test_support::StandInNativeTerminal;
using test_support::TemporaryDirectory;
using test_support::writeFile;
using Kind = PrinterDestination::Kind;

std::string samplePage(int qualification) {
  AssessmentScores scores;
  scores.qualificationPoints = static_cast<std::int16_t>(qualification);
  return std::string(buildReportPage(scores).bytes());
}

PrinterDestination path(std::string target) { return {Kind::kPath, std::move(target)}; }
PrinterDestination command(std::string line) { return {Kind::kCommand, std::move(line)}; }

// A page of bytes with its UTF-8 text, as the report hands both to the printer.
struct Printed {
  explicit Printed(std::string page)
      : bytes(std::move(page)), text(cp437PrinterTextToUtf8(bytes)) {}
  operator PrintedPage() const { return {bytes, text}; }
  std::string bytes;
  std::string text;
};

// Delivered through a terminal that waits plainly.
PrintOutcome deliverPlainly(const PrinterDestination& destination, const std::string& page) {
  StandInNativeTerminal terminal;
  return deliverPage(destination, Printed(page), terminal);
}

std::optional<PrintFailure> deliver(const PrinterDestination& destination,
                                    const std::string& page) {
  return deliverPlainly(destination, page).failure;
}

std::optional<PrintFailure> failed(std::string reason, std::string cause = "") {
  return PrintFailure{std::move(reason), std::move(cause)};
}

TEST(PrinterDestination, ComesFromTheSetting) {
  const struct {
    const char* setting;
    PrinterDestination expected;
  } cases[] = {
      {nullptr, {Kind::kDefaultFile, "veltrane.prn"}},
      {"", {Kind::kDefaultFile, "veltrane.prn"}},
      {"veltrane.prn", {Kind::kPath, "veltrane.prn"}},
      {"/dev/usb/lp0", {Kind::kPath, "/dev/usb/lp0"}},
      {"reports/page.prn", {Kind::kPath, "reports/page.prn"}},
      {"|lp -o raw", {Kind::kCommand, "lp -o raw"}},
      {"|iconv -f CP437 -t UTF-8 | lp", {Kind::kCommand, "iconv -f CP437 -t UTF-8 | lp"}},
      {"|", {Kind::kCommand, ""}},
      {"lp", {Kind::kSpooler, ""}},
      {"lp:", {Kind::kSpooler, ""}},
      {"lp:PDF", {Kind::kSpooler, "PDF"}},
      {"lp:office 2", {Kind::kSpooler, "office 2"}},
      {"./lp", {Kind::kPath, "./lp"}},
      {"lpr", {Kind::kPath, "lpr"}},
      {"lp-page.prn", {Kind::kPath, "lp-page.prn"}},
  };
  for (const auto& [setting, expected] : cases) {
    EXPECT_EQ(parsePrinterDestination(setting), expected) << (setting ? setting : "(unset)");
  }
}

TEST(Printer, DefaultFileInTheCurrentDirectoryKeepsEveryPage) {
  TemporaryDirectory directory;
  std::optional<PrintFailure> first;
  std::optional<PrintFailure> second;
  {
    const ScopedCwd cwd(directory.path());
    first = deliver(parsePrinterDestination(nullptr), samplePage(2));
    second = deliver(parsePrinterDestination(""), samplePage(15));
  }

  EXPECT_EQ(first, std::nullopt);
  EXPECT_EQ(second, std::nullopt);
  EXPECT_EQ(readFile(directory.file("veltrane.prn")), samplePage(2) + samplePage(15));
}

TEST(Printer, NamedFileThatHoldsAPageKeepsIt) {
  TemporaryDirectory directory;
  const std::string path = directory.file("reports.prn");
  writeFile(path, samplePage(4));
  EXPECT_EQ(deliver({Kind::kPath, path}, samplePage(8)), std::nullopt);
  EXPECT_EQ(readFile(path), samplePage(4) + samplePage(8));
}

TEST(Printer, CommandReadsThePageOnItsInput) {
  TemporaryDirectory directory;
  const std::string path = directory.file("piped.prn");
  EXPECT_EQ(deliver({Kind::kCommand, "cat > '" + path + "'"}, samplePage(12)), std::nullopt);
  EXPECT_EQ(readFile(path), samplePage(12));
}

// A print command searches only the absolute entries of PATH: a program planted in the
// current directory under the command's name never runs, whatever PATH says.
TEST(Printer, CommandNeverRunsAProgramFromTheCurrentDirectory) {
  TemporaryDirectory work;
  TemporaryDirectory bin;
  const auto writeProgram = [](const std::string& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body + "\n", true);
  };
  const std::string planted = "cat > /dev/null; touch '" + work.file("planted-ran") + "'";
  writeProgram(work.file("lp"), planted);
  writeProgram(work.file("veltrane-test-lp"), planted);
  writeProgram(bin.file("lp"), "cat > '" + bin.file("printed") + "'");
  const struct {
    std::string path;
    std::string command;
    std::optional<std::string> reason;
  } cases[] = {
      {".:" + bin.path().string() + ":/usr/bin:/bin", "lp", std::nullopt},
      {"::" + bin.path().string() + ":/usr/bin:/bin:.", "lp -o raw", std::nullopt},
      {".:/usr/bin:/bin", "veltrane-test-lp", "command not found"},
      {"", "veltrane-test-lp", "command not found"},
  };
  const ScopedCwd cwd(work.path());
  for (const auto& c : cases) {
    SCOPED_TRACE("PATH=" + c.path + " |" + c.command);
    std::filesystem::remove(bin.file("printed"));
    std::optional<PrintFailure> failure;
    {
      const ScopedEnv path("PATH", c.path.c_str());
      failure = deliver(command(c.command), samplePage(6));
    }
    EXPECT_EQ(failure ? std::optional(failure->reason) : std::nullopt, c.reason);
    EXPECT_FALSE(std::filesystem::exists(work.file("planted-ran")));
    if (!c.reason) {
      EXPECT_EQ(readFile(bin.file("printed")), samplePage(6));
    }
  }
}

TEST(Printer, CommandStartsWithDefaultSignalHandling) {
  TemporaryDirectory directory;
  const std::string path = directory.file("signals");
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction oldInterrupt {};
  struct sigaction oldQuit {};
  sigaction(SIGINT, &ignore, &oldInterrupt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigset_t oldMask;
  sigprocmask(SIG_BLOCK, &blocked, &oldMask);

  const auto failure =
      deliver({Kind::kCommand,
               "cat > /dev/null; grep -E '^Sig(Blk|Ign)' /proc/self/status > '" + path + "'"},
              samplePage(2));

  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGINT, &oldInterrupt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  EXPECT_EQ(failure, std::nullopt);
  const std::string lines = readFile(path);
  SCOPED_TRACE(lines);
  std::istringstream status(lines);
  std::string name;
  unsigned long long blockedBits = ~0ull;
  unsigned long long ignoredBits = ~0ull;
  status >> name >> std::hex >> blockedBits >> name >> ignoredBits;
  // The C library keeps signals 32 and 33 for itself; no program can change them.
  const unsigned long long libraryOwn = 0x180000000ull;
  EXPECT_EQ(blockedBits & ~libraryOwn, 0u);
  EXPECT_EQ(ignoredBits & ~libraryOwn, 0u) << "SIGINT is bit 1, SIGQUIT bit 2";
}

// In a directory that others can write to, someone else may have put something at the default
// name before the user prints: the page must not go where it leads.
TEST(Printer, DefaultFileRefusesWhatStandsPlantedAtItsName) {
  const struct {
    const char* name;
    std::function<void(const TemporaryDirectory&)> plant;
    const char* reason;
  } cases[] = {
      {"LinkToAnotherFile",
       [](const TemporaryDirectory& d) {
         std::filesystem::create_symlink(d.file("victim"), d.file("veltrane.prn"));
       },
       "veltrane.prn is a link"},
      {"LinkToNothingYet",
       [](const TemporaryDirectory& d) {
         std::filesystem::remove(d.file("victim"));
         std::filesystem::create_symlink(d.file("victim"), d.file("veltrane.prn"));
       },
       "veltrane.prn is a link"},
      {"FifoThatNobodyReads",
       [](const TemporaryDirectory& d) { ::mkfifo(d.file("veltrane.prn").c_str(), 0600); },
       "veltrane.prn is a fifo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    writeFile(directory.file("victim"), "# the victim's own file\n");
    c.plant(directory);
    const bool victimThere = std::filesystem::exists(directory.file("victim"));
    EXPECT_EQ(deliver({Kind::kDefaultFile, directory.file("veltrane.prn")}, samplePage(2)),
              failed(c.reason));
    if (victimThere) {
      EXPECT_EQ(readFile(directory.file("victim")), "# the victim's own file\n");
    } else {
      EXPECT_FALSE(std::filesystem::exists(directory.file("victim"))) << "created through the link";
    }
  }
}

// A fifo with a reader at the default name: the open alone would tell the reader something.
TEST(Printer, DefaultFileNeverWritesToAFifoThatIsRead) {
  TemporaryDirectory directory;
  const std::string fifo = directory.file("veltrane.prn");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(deliver({Kind::kDefaultFile, fifo}, samplePage(2)), failed("veltrane.prn is a fifo"));
  char byte = 0;
  EXPECT_EQ(::read(reader, &byte, 1), 0) << "the fifo holds part of a page";
  ::close(reader);
}

TEST(Printer, StalledDestinationGivesUpAfterTheStallLimitWithNoPartOfThePage) {
  TemporaryDirectory directory;
  StalledFifo fifo(directory.file("printer"), 200);
  ASSERT_GT(fifo.held(), 0u);
  int waits = 0;
  StandInNativeTerminal terminal;
  terminal.untilReady = [&](int fd, short, int timeoutMs) {
    ++waits;
    EXPECT_GT(timeoutMs, 0);
    EXPECT_LE(timeoutMs, 300);
    pollfd target{fd, POLLOUT, 0};
    ::poll(&target, 1, timeoutMs);
  };
  const auto started = std::chrono::steady_clock::now();
  const PrintOutcome delivery = deliverPage(path(directory.file("printer")), Printed(samplePage(2)),
                                            terminal, std::chrono::milliseconds(300));
  const auto waited = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(delivery.failure, failed("printer not responding"));
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::milliseconds(3000));
  EXPECT_GE(waits, 1) << "waited other than through the terminal";
  EXPECT_EQ(fifo.drained(), std::string(fifo.held(), 'f'));
}

// The terminal's wait throws when a signal asks the program to end: that ends the delivery.
TEST(Printer, SignalToEndWhileADestinationStallsEndsTheDelivery) {
  TemporaryDirectory directory;
  StalledFifo fifo(directory.file("printer"));
  StandInNativeTerminal terminal;
  terminal.untilReady = [](int, short, int) { throw Interrupted{SIGTERM}; };
  EXPECT_THROW(deliverPage(path(directory.file("printer")), Printed(samplePage(2)), terminal),
               Interrupted);
  EXPECT_EQ(fifo.drained().size(), fifo.held());
}

// A print command that has read the page and then hangs (a print queue that never answers):
// a signal that asks the program to end ends the delivery at once, and the command with it,
// with SIGKILL once the grace has passed where it ignores SIGTERM. None is left running.
TEST(Printer, SignalToEndWhileACommandHangsEndsTheCommandToo) {
  struct Case {
    const char* name;
    const char* ignoring;  // what the command runs first
    std::chrono::milliseconds atLeast;
    std::chrono::milliseconds below;
  };
  const Case cases[] = {
      {"ends at SIGTERM", "", std::chrono::milliseconds(0), std::chrono::milliseconds(900)},
      {"ignores SIGTERM", "trap '' TERM; ", std::chrono::milliseconds(900),
       std::chrono::milliseconds(3000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    const std::string pidFile = directory.file("pid");
    StandInNativeTerminal terminal;
    terminal.untilReady = [&](int fd, short events, int timeoutMs) {
      EXPECT_EQ(events, POLLIN);
      pollfd target{fd, events, 0};
      ::poll(&target, 1, std::min(timeoutMs < 0 ? 50 : timeoutMs, 50));
      if (std::filesystem::exists(pidFile)) throw Interrupted{SIGTERM};
    };
    const std::string line = std::string(c.ignoring) + "cat >/dev/null; echo $$ >" + pidFile +
                             ".new; mv " + pidFile + ".new " + pidFile + "; exec sleep 30";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(deliverPage(command(line), Printed(samplePage(2)), terminal), Interrupted);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, c.atLeast);
    EXPECT_LT(took, c.below);
    const pid_t pid = std::stoi(readFile(pidFile));
    EXPECT_EQ(::kill(pid, 0), -1) << "the command still runs (or was not waited for)";
    EXPECT_EQ(errno, ESRCH);
  }
}

// Escape while the page waits (the terminal's wait says to stop): a command that hangs is ended,
// and a fifo that takes nothing gets no part of the page; either way the report is "stopped",
// and the keys typed meanwhile are dropped once the delivery is over.
TEST(Printer, AStopAskedForWhileTheDeliveryWaitsEndsItAsStopped) {
  TemporaryDirectory directory;
  const std::string pidFile = directory.file("pid");
  StalledFifo fifo(directory.file("printer"));
  const struct {
    const char* name;
    PrinterDestination destination;
    bool waitsForThePid;  // else the third wait asks to stop
  } cases[] = {
      {"a command that hangs",
       command("cat >/dev/null; echo $$ >" + pidFile + ".new; mv " + pidFile + ".new " + pidFile +
               "; exec sleep 30"),
       true},
      {"a fifo that takes nothing", path(directory.file("printer")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int waits = 0;
    StandInNativeTerminal terminal;
    terminal.untilReady = [&](int fd, short events, int timeoutMs) {
      pollfd target{fd, events, 0};
      ::poll(&target, 1, std::min(timeoutMs < 0 ? 50 : timeoutMs, 50));
      ++waits;
    };
    terminal.stopAsked = [&] {
      return c.waitsForThePid ? std::filesystem::exists(pidFile) : waits >= 3;
    };
    const auto started = std::chrono::steady_clock::now();
    const PrintOutcome outcome = deliverPage(c.destination, Printed(samplePage(2)), terminal);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5000));
    EXPECT_EQ(outcome.failure, failed("stopped"));
    EXPECT_EQ(terminal.keysDropped(), 1);
  }
  EXPECT_EQ(fifo.drained().size(), fifo.held());
  const pid_t pid = std::stoi(readFile(pidFile));
  EXPECT_EQ(::kill(pid, 0), -1) << "the command still runs (or was not waited for)";
}

TEST(Printer, NamedPathFollowsItsLink) {
  TemporaryDirectory directory;
  std::filesystem::create_symlink(directory.file("reports.prn"), directory.file("veltrane.prn"));
  EXPECT_EQ(deliver(parsePrinterDestination(directory.file("veltrane.prn").c_str()), samplePage(8)),
            std::nullopt);
  EXPECT_EQ(readFile(directory.file("reports.prn")), samplePage(8));
}

struct FailureCase {
  const char* name;
  std::function<PrinterDestination(const TemporaryDirectory&)> destination;
  const char* reason;
  const char* cause;
};

const FailureCase kFailures[] = {
    {"Directory",
     [](const TemporaryDirectory& d) {
       std::filesystem::create_directory(d.file("reports"));
       return path(d.file("reports"));
     },
     "cannot open reports", "Is a directory"},
    {"PathThroughARegularFile",
     [](const TemporaryDirectory& d) {
       writeFile(d.file("plain"), "x");
       return path(d.file("plain/page.prn"));
     },
     "cannot open page.prn", "Not a directory"},
    {"FifoThatNobodyReads",
     [](const TemporaryDirectory& d) {
       ::mkfifo(d.file("fifo").c_str(), 0600);
       return path(d.file("fifo"));
     },
     "cannot open fifo", "No such device or address"},
    {"FullDevice", [](const TemporaryDirectory&) { return path("/dev/full"); }, "cannot write full",
     "No space left on device"},
    {"CommandExitsWithFailure",
     [](const TemporaryDirectory&) { return command("cat >/dev/null; exit 1"); }, "command failed",
     "exit status 1"},
    {"CommandKilledBySignal",
     [](const TemporaryDirectory&) { return command("cat >/dev/null; kill $$"); }, "command failed",
     "ended by SIGTERM"},
    {"CommandNotFoundThatSaysNothing",
     [](const TemporaryDirectory&) {
       return command("exec 2>/dev/null; veltrane-no-such-command");
     },
     "command not found", "exit status 127"},
    {"CommandExitsWithoutReading", [](const TemporaryDirectory&) { return command("exit 0"); },
     "command did not read", ""},
    {"CommandTrue", [](const TemporaryDirectory&) { return command("true"); },
     "command did not read", ""},
    {"CommandSleeps", [](const TemporaryDirectory&) { return command("sleep 0"); },
     "command did not read", ""},
    {"EmptyCommand", [](const TemporaryDirectory&) { return command(""); }, "command did not read",
     ""},
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class PrinterFailures : public ::testing::TestWithParam<FailureCase> {};

// A command that never reads must not end the program by SIGPIPE either: this test would die.
TEST_P(PrinterFailures, SayWhyInAFewWords) {
  TemporaryDirectory directory;
  const FailureCase& failure = GetParam();
  EXPECT_EQ(deliver(failure.destination(directory), samplePage(2)),
            failed(failure.reason, failure.cause));
}

INSTANTIATE_TEST_SUITE_P(Destinations, PrinterFailures, ::testing::ValuesIn(kFailures),
                         caseName<FailureCase>);

// What a failing command says on its error output is the cause shown: its first line that holds
// more than blanks. What it says on its standard output never is.
TEST(Printer, CommandThatFailsSaysWhyOnItsErrorOutput) {
  const struct {
    const char* command;
    const char* reason;
    const char* cause;
  } cases[] = {
      {"cat >/dev/null; echo 'lp: The printer or class does not exist.' >&2; exit 1",
       "command failed", "lp: The printer or class does not exist."},
      {"cat >/dev/null; printf '\\n  \\t\\n\\t lp: no queue \\r\\nsecond line\\n' >&2; exit 1",
       "command failed", "lp: no queue"},
      {"cat >/dev/null; echo 'request id is q-1 (1 file(s))'; exit 2", "command failed",
       "exit status 2"},
      {"cat >/dev/null; printf 'killed\\n' >&2; kill -9 $$", "command failed", "killed"},
      {"echo 'lp: cannot read the page' >&2", "command did not read", "lp: cannot read the page"},
      {"printf 'no line end' >&2; exit 0", "command did not read", "no line end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(deliver(command(c.command), samplePage(2)), failed(c.reason, c.cause));
  }
  const auto missing = deliver(command("veltrane-no-such-command -o raw"), samplePage(2));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->reason, "command not found");
  EXPECT_NE(missing->cause.find("veltrane-no-such-command"), std::string::npos) << missing->cause;
}

// A command that exits with status 0 has printed, whatever it said; what it said on its error
// output is kept for the panel, so that a failing first stage of a pipeline is seen.
TEST(Printer, PrintedPageKeepsWhatTheCommandSaid) {
  TemporaryDirectory directory;
  const std::string out = directory.file("out");
  const struct {
    std::string command;
    std::string remark;  // how it begins
  } cases[] = {
      {"cat > " + out, ""},
      {"cat > " + out + "; printf '\\n a warning only \\n' >&2", "a warning only"},
      // The code page 437 lines are no ASCII: iconv stops at the first and says so, while the
      // stage after it prints what it got.
      {"iconv -f CP437 -t ASCII | cat > /dev/null; cat /dev/null > " + out, "iconv: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::filesystem::remove(out);
    const PrintOutcome delivery = deliverPlainly(command(c.command), samplePage(2));
    EXPECT_EQ(delivery.failure, std::nullopt);
    EXPECT_TRUE(delivery.remark.starts_with(c.remark)) << delivery.remark;
    EXPECT_EQ(delivery.remark.empty(), c.remark.empty()) << delivery.remark;
    EXPECT_TRUE(std::filesystem::exists(out));
  }
}

// The bytes that the files this process holds open hold: where a command's output kept in a
// file (one in memory too) would show. It allocates nothing while it looks, so that looking
// often adds nothing to the memory measured (a sanitizer holds freed memory back for a while).
class OpenFiles {
 public:
  OpenFiles() : directory_(::opendir("/proc/self/fd")) {}
  ~OpenFiles() {
    if (directory_ != nullptr) ::closedir(directory_);
  }
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;

  long long bytes() {
    long long bytes = 0;
    if (directory_ == nullptr) return bytes;
    ::rewinddir(directory_);
    while (const dirent* entry = ::readdir(directory_)) {
      struct stat status {};
      if (::fstatat(::dirfd(directory_), entry->d_name, &status, 0) == 0 &&
          S_ISREG(status.st_mode)) {
        bytes += status.st_size;
      }
    }
    return bytes;
  }

 private:
  DIR* directory_;
};

// Only the first line is kept, and only its first kPrintMessageLimit bytes: the rest is read
// and dropped as it comes, however much the command writes, and a job it leaves behind that
// writes on does not hold the delivery.
TEST(Printer, ErrorOutputTakesNoMoreMemoryThanWhatIsKept) {
  constexpr long kWritten = 200'000'000;
  const std::string many = std::to_string(kWritten);
  const struct {
    std::string command;
    std::optional<PrintFailure> failure;
  } cases[] = {
      {"cat >/dev/null; yes 'lp: busy' | head -c " + many + " >&2; exit 1",
       PrintFailure{"command failed", "lp: busy"}},
      {"cat >/dev/null; head -c " + many + " /dev/zero | tr '\\0' x >&2; exit 1",
       PrintFailure{"command failed", std::string(kPrintMessageLimit, 'x')}},
      {"cat >/dev/null; yes 'lp: still busy' >&2 & exit 0", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    OpenFiles files;
    const long long filesBefore = files.bytes();
    long long filesMost = filesBefore;
    StandInNativeTerminal terminal;
    terminal.untilReady = [&](int fd, short events, int timeoutMs) {
      pollfd target{fd, events, 0};
      ::poll(&target, 1, timeoutMs);
      filesMost = std::max(filesMost, files.bytes());
    };
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const auto started = std::chrono::steady_clock::now();
    const PrintOutcome delivery = deliverPage(command(c.command), Printed(samplePage(2)), terminal);
    const auto took = std::chrono::steady_clock::now() - started;
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);

    EXPECT_EQ(delivery.failure, c.failure);
    EXPECT_LE(delivery.remark.size(), kPrintMessageLimit);
    // The peak of the resident memory, in kilobytes: 200 MB kept would raise it by as much.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "KiB more at the peak";
    EXPECT_LT(filesMost - filesBefore, 1 << 20) << "bytes kept in files";
    EXPECT_LT(took, std::chrono::seconds(30));
    std::cout << "error output of " << c.command.substr(0, 40) << "...: peak RSS "
              << before.ru_maxrss << " KiB -> " << after.ru_maxrss << " KiB, kept in files "
              << filesMost - filesBefore << " bytes, "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
  }
}

// The system's spooler, with a stand-in lp (or lpr) that keeps its arguments and what it was
// given: the page goes in UTF-8, the lines as U+2500, with the job's title and the queue, and
// without a shell, so a queue's name is only a name.
TEST(Printer, SpoolerGetsThePageInUtf8WithItsTitleAndQueue) {
  const std::string page = samplePage(12);
  ASSERT_NE(page.find('\xc4'), std::string::npos);
  std::string utf8;  // the page as the spooler must get it: only the rules are not ASCII
  for (const char c : page) utf8 += c == '\xc4' ? std::string("\xe2\x94\x80") : std::string(1, c);
  const struct {
    const char* name;
    std::vector<std::string> programs;  // the stand-ins on the search path
    std::string setting;
    std::string arguments;  // one a line
  } cases[] = {
      {"DefaultQueue", {"lp", "lpr"}, "lp", "-t\nVeltrane report\n"},
      {"NamedQueue", {"lp", "lpr"}, "lp:PDF", "-t\nVeltrane report\n-d\nPDF\n"},
      {"QueueNameIsOnlyAName",
       {"lp"},
       "lp:a b;touch planted",
       "-t\nVeltrane report\n-d\na b;touch planted\n"},
      {"LprWhereThereIsNoLp", {"lpr"}, "lp:office", "-T\nVeltrane report\n-P\noffice\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory bin;
    for (const std::string& program : c.programs) {
      writeFile(bin.file(program),
                "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + bin.file("arguments") +
                    "'\nexec /bin/cat > '" + bin.file("page") + "'\n",
                true);
    }
    // Only the stand-ins: the machine's own spooler must not be reached.
    const PrintOutcome delivery = [&] {
      const ScopedEnv path("PATH", ("relative:" + bin.path().string()).c_str());
      return deliverPlainly(parsePrinterDestination(c.setting.c_str()), page);
    }();

    EXPECT_EQ(delivery.failure, std::nullopt);
    EXPECT_EQ(readFile(bin.file("arguments")), bin.file(c.programs.front()) + "\n" + c.arguments);
    const std::string printed = readFile(bin.file("page"));
    EXPECT_EQ(printed, utf8);
    EXPECT_EQ(printed.find('\xc4'), std::string::npos);
    EXPECT_TRUE(printed.ends_with("\r\n\f"));
    EXPECT_FALSE(std::filesystem::exists("planted"));
  }
}

TEST(Printer, SpoolerThatFailsOrIsMissingSaysWhy) {
  TemporaryDirectory bin;
  writeFile(bin.file("lp"),
            "#!/bin/sh\n/bin/cat > /dev/null\n"
            "echo 'lp: Error - The printer or class does not exist.' >&2\nexit 1\n",
            true);
  TemporaryDirectory empty;
  const struct {
    std::string path;
    PrintFailure failure;
  } cases[] = {
      {bin.path().string(), {"command failed", "lp: Error - The printer or class does not exist."}},
      {empty.path().string(), {"command not found", "neither lp nor lpr is on the search path"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto failure = [&] {
      const ScopedEnv path("PATH", c.path.c_str());
      return deliver(parsePrinterDestination("lp:nosuchq"), samplePage(2));
    }();
    EXPECT_EQ(failure, c.failure);
  }
}

// After a command, or a page sent to a terminal, the terminal may show what others wrote: it is
// taken back, once.
TEST(Printer, TakesTheTerminalBackWhenItMayHaveBeenWrittenTo) {
  TemporaryDirectory directory;
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const std::string terminalPath = ::ptsname(terminal);
  const struct {
    const char* name;
    PrinterDestination destination;
    bool touched;
  } cases[] = {
      {"a file", path(directory.file("out.prn")), false},
      {"a file that cannot be opened", path(directory.file("no/out.prn")), false},
      {"a terminal", path(terminalPath), true},
      {"a command", command("cat > /dev/null"), true},
      {"a command that fails", command("exit 1"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInNativeTerminal program;
    deliverPage(c.destination, Printed(samplePage(2)), program);
    EXPECT_EQ(program.takeBacks(), c.touched ? 1 : 0);
  }
  ::close(terminal);
}

// The limit's signal has its default action here, as in a program started by a shell: left to
// itself, it would end this test.
TEST(Printer, FileThatFillsUpKeepsOnlyWholePages) {
  TemporaryDirectory directory;
  const std::string path = directory.file("limited.prn");
  writeFile(path, samplePage(2));
  struct rlimit oldLimit {};
  getrlimit(RLIMIT_FSIZE, &oldLimit);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  struct sigaction oldAction {};
  sigaction(SIGXFSZ, &byDefault, &oldAction);
  struct rlimit limit = oldLimit;
  limit.rlim_cur = samplePage(2).size() + 100;  // room for part of a second page only
  setrlimit(RLIMIT_FSIZE, &limit);

  const auto failure = deliver({Kind::kPath, path}, samplePage(8));

  setrlimit(RLIMIT_FSIZE, &oldLimit);
  struct sigaction during {};
  sigaction(SIGXFSZ, &oldAction, &during);
  EXPECT_EQ(failure, failed("cannot write limited.prn", "File too large"));
  EXPECT_EQ(readFile(path), samplePage(2));
  EXPECT_EQ(during.sa_handler, SIG_DFL) << "the signal's action was not given back";
}

// What the spooler is asked for a queue, from what lpoptions says of it: a text-only queue gets
// the plain stand-ins where its encoding lacks the lines and its side margins taken away where
// the lines would not fit; a queue that sets the text in type gets margins of 1.5 cm and small
// enough characters for the widest line; a raw queue only the person's own options. What the
// person set is never given again.
TEST(Spooler, AsksForWhatTheQueueNeedsToPrintEveryLineWithAMargin) {
  const std::string textOnly =
      "PageSize/Media Size: *Letter Legal A4\n"
      "page-left/Left Margin: 0 1 2 3 4 *5 6 Custom.INTEGER\n"
      "page-right/Right Margin: 0 1 *2 3 Custom.INTEGER\n"
      "PrinterEncoding/Printer's Character Encoding: *ASCII CP437 ISO-8859-1\n"
      "LetterNumColumns/Page Size Letter Number of Columns: 79 *80 81\n";
  const std::string textOnlyCp437 =
      "page-left/Left Margin: 0 *1 2\npage-right/Right Margin: *0 1\n"
      "PrinterEncoding/Printer's Character Encoding: ASCII *CP437\n";
  const std::string pdf =
      "PageSize/Media Size: *Letter A4 Legal\n"
      "Pagination/Paginate Output ('On' for sheets, 'Off' for roll/continuous): *True False\n";
  const struct {
    const char* name;
    std::string listing;
    std::string set;
    std::vector<std::string> personal;
    SpoolerJob job;
  } cases[] = {
      {"text-only in ASCII", textOnly, "", {}, {{"page-left=0", "page-right=0"}, true}},
      {"text-only in code page 437, its lines fitting", textOnlyCp437, "", {}, {{}, false}},
      {"text-only, margins the person set",
       textOnly,
       "copies=1 page-left=1 page-right=0 printer-info='Text printer'",
       {},
       {{}, true}},
      {"text-only, an encoding of the person's with the lines",
       textOnly,
       "",
       {"PrinterEncoding=CP850"},
       {{"page-left=0", "page-right=0", "PrinterEncoding=CP850"}, false}},
      {"text-only, an encoding nobody knows",
       textOnlyCp437,
       "",
       {"PrinterEncoding=KLINGON"},
       {{"PrinterEncoding=KLINGON"}, true}},
      {"typeset on Letter",
       pdf,
       "",
       {},
       {{"page-left=43", "page-right=43", "page-top=43", "page-bottom=43", "cpi=11"}, false}},
      {"typeset, the person's own side margins and media",
       pdf,
       "",
       {"page-left=20", "page-right=20", "media=Letter"},
       {{"page-top=43", "page-bottom=43", "page-left=20", "page-right=20", "media=Letter"}, false}},
      {"typeset, a margin of the person's settings",
       pdf,
       "page-top=10 cpi=12",
       {},
       {{"page-left=43", "page-right=43", "page-bottom=43"}, false}},
      {"raw, or nothing known", "", "", {"media=A4"}, {{"media=A4"}, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SpoolerJob job = planSpoolerJob(c.listing, c.set, c.personal);
    EXPECT_EQ(job.options, c.job.options);
    EXPECT_EQ(job.plainStandIns, c.job.plainStandIns);
  }
}

TEST(Spooler, ThePersonsOptionsAreNameAndValueWords) {
  const struct {
    const char* setting;
    bool taken;
    std::vector<std::string> options;
    std::string bad;
  } cases[] = {
      {nullptr, true, {}, ""},
      {"  ", true, {}, ""},
      {"media=A4 -o sides=two-sided-long-edge\tpage-left=72",
       true,
       {"media=A4", "sides=two-sided-long-edge", "page-left=72"},
       ""},
      {"media=A4 -d other", false, {"media=A4"}, "-d"},
      {"landscape", false, {}, "landscape"},
      {"=A4", false, {}, "=A4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "unset" : c.setting);
    std::vector<std::string> options;
    std::string bad;
    EXPECT_EQ(lpOptionsFrom(c.setting, options, bad), c.taken);
    EXPECT_EQ(options, c.options);
    EXPECT_EQ(bad, c.bad);
  }
}

}  // namespace
}  // namespace veltrane
