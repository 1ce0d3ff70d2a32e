/*
 * Checks how a printer setting is parsed and how a page reaches a file or a shell command, using
 * real files, fifos, devices and processes. The pages come from the real report builder, and what
 * arrives is compared byte for byte. Failures run through one table of destinations with the exact
 * reason expected for each. Some tests change state of the whole process, such as the current
 * directory, signal handling or a resource limit, and put it back before their expectations, so
 * that later tests start from the usual state.
 */
#include "assessment/printer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "assessment/report.h"
#include "assessment/tests/test_support.h"

namespace veltrane {
namespace {

using testing::readFile;
using testing::TempDir;
using Kind = PrinterDestination::Kind;

// Only the qualification points are set, so they are the total as well. Different arguments give
// pages with different figures, which lets a test tell whose page arrived and in what order.
std::string samplePage(int qualification) {
  AssessmentScores scores;
  scores.qualificationPoints = static_cast<std::int16_t>(qualification);
  return std::string(buildReportPage(scores).bytes());
}

void writeFile(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes are in the file when
  // the function returns.
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(PrinterDestination, ComesFromTheSetting) {
  // Only the first '|' is taken off: in the iconv case the second one stays in the command for the
  // shell. A lone '|' is still a command, an empty one, and does not fall back to the default
  // file.
  const struct {
    const char* setting;
    PrinterDestination expected;
  } cases[] = {
      {nullptr, {Kind::kPath, "veltrane.prn"}},
      {"", {Kind::kPath, "veltrane.prn"}},
      {"/dev/usb/lp0", {Kind::kPath, "/dev/usb/lp0"}},
      {"reports/page.prn", {Kind::kPath, "reports/page.prn"}},
      {"|lp -o raw", {Kind::kCommand, "lp -o raw"}},
      {"|iconv -f CP437 -t UTF-8 | lp", {Kind::kCommand, "iconv -f CP437 -t UTF-8 | lp"}},
      {"|", {Kind::kCommand, ""}},
  };
  for (const auto& [setting, expected] : cases) {
    // A null setting must not be streamed as text, so it is named "(unset)" in the message.
    EXPECT_EQ(parsePrinterDestination(setting), expected) << (setting ? setting : "(unset)");
  }
}

TEST(Printer, DefaultFileInTheCurrentDirectoryKeepsEveryPage) {
  TempDir directory;
  // The default target is a relative path, so the test moves into its own directory and moves back
  // before that directory goes away.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(directory.path());
  const auto first = deliverPage(parsePrinterDestination(nullptr), samplePage(2));
  const auto second = deliverPage(parsePrinterDestination(""), samplePage(15));
  std::filesystem::current_path(previous);

  EXPECT_EQ(first, std::nullopt);
  EXPECT_EQ(second, std::nullopt);
  // Null and the empty string lead to the same file, and the second page follows the first instead
  // of replacing it.
  EXPECT_EQ(readFile(directory.file("veltrane.prn")), samplePage(2) + samplePage(15));
}

TEST(Printer, NamedFileThatHoldsAPageKeepsIt) {
  TempDir directory;
  const std::string path = directory.file("reports.prn");
  writeFile(path, samplePage(4));
  EXPECT_EQ(deliverPage({Kind::kPath, path}, samplePage(8)), std::nullopt);
  EXPECT_EQ(readFile(path), samplePage(4) + samplePage(8));
}

TEST(Printer, CommandReadsThePageOnItsInput) {
  TempDir directory;
  const std::string path = directory.file("piped.prn");
  // The quotes keep the path one word for the shell. deliverPage waits for the command to end, so
  // the file is complete when it is read.
  EXPECT_EQ(deliverPage({Kind::kCommand, "cat > '" + path + "'"}, samplePage(12)), std::nullopt);
  EXPECT_EQ(readFile(path), samplePage(12));
}

TEST(Printer, CommandStartsWithDefaultSignalHandling) {
  TempDir directory;
  const std::string path = directory.file("signals");
  // Ignored signals and the blocked mask are both inherited through exec. Setting them here shows
  // that the shell gets the defaults because the spawn asks for them, not because the parent
  // happened to have them.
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

  // The cat must come first and take the whole page, or the delivery would fail with "command did
  // not read". /proc/self is then grep's own status, which grep inherited from the shell.
  const auto failure =
      deliverPage({Kind::kCommand,
                   "cat > /dev/null; grep -E '^Sig(Blk|Ign)' /proc/self/status > '" + path + "'"},
                  samplePage(2));

  // Restored before the expectations, so that a failed one leaves no signal blocked or ignored.
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGINT, &oldInterrupt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  EXPECT_EQ(failure, std::nullopt);
  const std::string lines = readFile(path);
  SCOPED_TRACE(lines);
  std::istringstream status(lines);
  std::string name;
  // Both start with all bits set: if the file is empty, the first read fails, the later ones leave
  // these values alone and the expectations fail.
  unsigned long long blockedBits = ~0ull;
  unsigned long long ignoredBits = ~0ull;
  // Reads two lines of a label and a hexadecimal mask each; the kernel lists SigBlk before SigIgn.
  status >> name >> std::hex >> blockedBits >> name >> ignoredBits;
  // The C library keeps signals 32 and 33 for itself; no program can change them.
  const unsigned long long libraryOwn = 0x180000000ull;
  EXPECT_EQ(blockedBits & ~libraryOwn, 0u);
  EXPECT_EQ(ignoredBits & ~libraryOwn, 0u) << "SIGINT is bit 1, SIGQUIT bit 2";
}

// One destination that cannot take the page, with the reason expected. The destination is a
// function because the temporary directory exists only once the test runs, and some cases first
// create something in it.
struct FailureCase {
  const char* name;
  std::function<PrinterDestination(const TempDir&)> destination;
  const char* reason;
};

PrinterDestination path(std::string target) { return {Kind::kPath, std::move(target)}; }
PrinterDestination command(std::string line) { return {Kind::kCommand, std::move(line)}; }

// The file cases fail at the open, except the full device, which opens and then refuses the write.
// The last four commands end with status 0 and are caught only by the bytes left in the pipe.
const FailureCase kFailures[] = {
    {"Directory",
     [](const TempDir& d) {
       std::filesystem::create_directory(d.file("reports"));
       return path(d.file("reports"));
     },
     "cannot open reports"},
    {"PathThroughARegularFile",
     [](const TempDir& d) {
       // A regular file stands where the path needs a directory, so the open fails.
       writeFile(d.file("plain"), "x");
       return path(d.file("plain/page.prn"));
     },
     "cannot open page.prn"},
    {"ControlCharactersInTheName", [](const TempDir& d) { return path(d.file("no/pa\x1bge")); },
     "cannot open pa?ge"},
    {"FifoThatNobodyReads",
     [](const TempDir& d) {
       ::mkfifo(d.file("fifo").c_str(), 0600);
       // Opened for writing without blocking, a fifo with no reader gives an error at once; a
       // blocking open would hang the test here.
       return path(d.file("fifo"));
     },
     "cannot open fifo"},
    {"FullDevice", [](const TempDir&) { return path("/dev/full"); }, "cannot write full"},
    {"CommandExitsWithFailure", [](const TempDir&) { return command("cat >/dev/null; exit 1"); },
     "command failed"},
    {"CommandKilledBySignal", [](const TempDir&) { return command("cat >/dev/null; kill $$"); },
     "command failed"},
    {"CommandNotFound", [](const TempDir&) { return command("veltrane-no-such-command"); },
     "command not found"},
    {"CommandExitsWithoutReading", [](const TempDir&) { return command("exit 0"); },
     "command did not read"},
    {"CommandTrue", [](const TempDir&) { return command("true"); }, "command did not read"},
    {"CommandSleeps", [](const TempDir&) { return command("sleep 0"); }, "command did not read"},
    {"EmptyCommand", [](const TempDir&) { return command(""); }, "command did not read"},
};

class PrinterFailures : public ::testing::TestWithParam<FailureCase> {};

// A command that never reads must not end the program by SIGPIPE either: this test would die.
TEST_P(PrinterFailures, SayWhyInAFewWords) {
  TempDir directory;
  const FailureCase& failure = GetParam();
  EXPECT_EQ(deliverPage(failure.destination(directory), samplePage(2)),
            std::optional<std::string>(failure.reason));
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Destinations, PrinterFailures, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that stops halfway must be taken back. The limit lets 100 bytes of the second page in
// and the next write fails, so the file has to be cut to the length it had before.
TEST(Printer, FileThatFillsUpKeepsOnlyWholePages) {
  TempDir directory;
  const std::string path = directory.file("limited.prn");
  writeFile(path, samplePage(2));
  struct rlimit oldLimit {};
  getrlimit(RLIMIT_FSIZE, &oldLimit);
  struct sigaction ignore {};
  // Going over the file size limit raises SIGXFSZ, which by default ends the process. Ignored, it
  // lets the write return an error instead.
  ignore.sa_handler = SIG_IGN;
  struct sigaction oldAction {};
  sigaction(SIGXFSZ, &ignore, &oldAction);
  struct rlimit limit = oldLimit;
  // Only the soft limit is lowered, so it can be raised again afterwards without special rights.
  limit.rlim_cur = samplePage(2).size() + 100;  // room for part of a second page only
  setrlimit(RLIMIT_FSIZE, &limit);

  const auto failure = deliverPage({Kind::kPath, path}, samplePage(8));

  // The limit holds for every file the process writes, so it is lifted before anything else is
  // done.
  setrlimit(RLIMIT_FSIZE, &oldLimit);
  sigaction(SIGXFSZ, &oldAction, nullptr);
  EXPECT_EQ(failure, std::optional<std::string>("cannot write limited.prn"));
  EXPECT_EQ(readFile(path), samplePage(2));
}

}  // namespace
}  // namespace veltrane
