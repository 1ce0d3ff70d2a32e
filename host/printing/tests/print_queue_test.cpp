// The report printed through a real print scheduler of the system's own, started by the test
// for itself, into a PDF queue: the page comes out as one page, its rules as lines, each line
// at the left margin (no staircase). Where the scheduler, the PDF printer or the tools to read
// a PDF are not installed, or the scheduler cannot be started, the test says so and is skipped.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assessment/report.h"
#include "assessment/tests/test_support.h"
#include "host/children/child_process.h"
#include "host/printing/page_delivery.h"

namespace veltrane {
namespace {

using test_support::readFile;
using test_support::TemporaryDirectory;
using test_support::writeFile;
namespace fs = std::filesystem;

constexpr const char* kScheduler = "/usr/sbin/cupsd";
constexpr const char* kPdfBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* kPdfDriver = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
constexpr const char* kPdfSettings = "/etc/cups/cups-pdf.conf";

// What the command wrote on its standard output, with its exit status.
struct Ran {
  int status = -1;
  std::string output;
};

Ran run(const std::string& command) {
  Ran ran;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return ran;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) ran.output.append(buffer, count);
  ran.status = ::pclose(pipe);
  return ran;
}

// Where the PDF printer puts the jobs of this user: its settings' Out, ~/PDF by default.
fs::path pdfDirectory() {
  std::string out = "${HOME}/PDF";
  std::istringstream settings(readFile(kPdfSettings));
  for (std::string line; std::getline(settings, line);) {
    if (line.starts_with("Out ")) out = line.substr(4);
  }
  const passwd* user = ::getpwuid(::geteuid());
  const std::string home = user != nullptr ? user->pw_dir : "/root";
  if (const std::size_t at = out.find("${HOME}"); at != std::string::npos) {
    out.replace(at, 7, home);
  }
  return out;
}

std::set<fs::path> reportsIn(const fs::path& directory) {
  std::set<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    if (entry.path().filename().string().starts_with("Veltrane_report")) found.insert(entry);
  }
  return found;
}

// A print scheduler of the test's own: its settings, spool and socket in a directory of the
// test, so that the system's scheduler, if there is one, is neither used nor changed.
class PrivateScheduler {
 public:
  explicit PrivateScheduler(const TemporaryDirectory& directory) : root_(directory.path()) {
    // The filters run as the scheduler's own user, which must reach the spooled page.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    for (const char* name : {"conf", "spool", "cache", "state", "log"}) {
      fs::create_directory(root_ / name);
    }
    fs::create_directory(root_ / "tmp");
    fs::permissions(root_ / "tmp", fs::perms::all | fs::perms::sticky_bit);
    socket_ = (root_ / "cups.sock").string();
    writeFile(root_ / "conf/cupsd.conf",
              "Listen " + socket_ +
                  "\nLogLevel info\nBrowsing No\nWebInterface No\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                  "</Policy>\n");
    const std::string r = root_.string();
    writeFile(root_ / "conf/cups-files.conf",
              "ServerRoot " + r + "/conf\nRequestRoot " + r + "/spool\nCacheDir " + r +
                  "/cache\nStateDir " + r + "/state\nTempDir " + r + "/tmp\nAccessLog " + r +
                  "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog " + r +
                  "/log/page_log\n");
  }
  ~PrivateScheduler() {
    scheduler_.stop(std::chrono::milliseconds(3000));
    if (previous_) {
      ::setenv("CUPS_SERVER", previous_->c_str(), 1);
    } else {
      ::unsetenv("CUPS_SERVER");
    }
  }
  PrivateScheduler(const PrivateScheduler&) = delete;
  PrivateScheduler& operator=(const PrivateScheduler&) = delete;

  // Starts it and points this process's spooler commands (lp too) at it. Empty when it runs,
  // else why not.
  std::string start() {
    std::string program = kScheduler;
    std::string foreground = "-f";
    std::string settingsFlag = "-c";
    std::string settings = (root_ / "conf/cupsd.conf").string();
    std::string filesFlag = "-s";
    std::string files = (root_ / "conf/cups-files.conf").string();
    char* arguments[] = {program.data(),  foreground.data(), settingsFlag.data(),
                         settings.data(), filesFlag.data(),  files.data(),
                         nullptr};
    const ChildEnvironment environment;
    ChildOptions options;
    options.input.from = ChildStream::kDiscarded;
    options.output.from = ChildStream::kDiscarded;
    options.error.from = ChildStream::kDiscarded;
    if (!scheduler_.start(kScheduler, arguments, environment.get(), options)) {
      return "cannot start " + std::string(kScheduler);
    }
    if (const char* server = std::getenv("CUPS_SERVER")) previous_ = server;
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    for (int i = 0; i < 100; ++i) {
      if (run("lpstat -r").output.starts_with("scheduler is running")) return {};
      if (!scheduler_.running() || scheduler_.collectIfEnded()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "the scheduler did not come up: " + log();
  }

  std::string log() const { return readFile(root_ / "log/error_log"); }

 private:
  fs::path root_;
  std::string socket_;
  std::optional<std::string> previous_;
  ChildProcess scheduler_;
};

// A page as a grey picture (8 bits a pixel, dark is low), from pdftoppm's PGM. Where two line
// glyphs meet, a rule is drawn a light grey, so anything well off white counts as dark.
struct Picture {
  int width = 0;
  int height = 0;
  std::string pixels;
  bool dark(int x, int y) const {
    return static_cast<unsigned char>(pixels[static_cast<std::size_t>(y * width + x)]) < 224;
  }
};

std::optional<Picture> readPgm(const fs::path& path) {
  const std::string bytes = readFile(path);
  std::istringstream in(bytes);
  std::string magic;
  Picture picture;
  int maximum = 0;
  if (!(in >> magic >> picture.width >> picture.height >> maximum) || magic != "P5") return {};
  in.get();
  const auto size = static_cast<std::size_t>(picture.width * picture.height);
  picture.pixels = bytes.substr(static_cast<std::size_t>(in.tellg()));
  if (picture.pixels.size() < size || maximum != 255) return {};
  return picture;
}

// A rule as the page shows it: rows whose longest dark run is long, taken together.
struct Rule {
  int top;
  int left;
  int length;
};

std::vector<Rule> rulesOn(const Picture& picture, int longerThan) {
  std::vector<Rule> rules;
  int lastRow = -2;
  for (int y = 0; y < picture.height; ++y) {
    int best = 0;
    int bestStart = 0;
    for (int x = 0; x < picture.width;) {
      if (!picture.dark(x, y)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < picture.width && picture.dark(x, y)) ++x;
      if (x - start > best) {
        best = x - start;
        bestStart = start;
      }
    }
    if (best <= longerThan) continue;
    if (y != lastRow + 1) rules.push_back({y, bestStart, best});
    lastRow = y;
  }
  return rules;
}

TEST(PrintQueue, ReportComesOutOfAPdfQueueAsOnePageWithItsRulesAsLines) {
  for (const char* needed : {kScheduler, "/usr/sbin/lpadmin", "/usr/bin/lp", "/usr/bin/lpstat",
                             kPdfBackend, kPdfDriver, "/usr/bin/pdfinfo", "/usr/bin/pdftoppm"}) {
    if (!fs::exists(needed)) {
      GTEST_SKIP() << needed
                   << " is missing: a real print scheduler with a PDF queue needs the Debian "
                      "packages cups, printer-driver-cups-pdf and poppler-utils";
    }
  }
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the PDF printer (cups-pdf) runs only for a scheduler started as root";
  }
  TemporaryDirectory directory;
  PrivateScheduler scheduler(directory);
  if (const std::string why = scheduler.start(); !why.empty()) {
    GTEST_SKIP() << "no print scheduler could be started here: " << why;
  }
  const Ran added = run(std::string("lpadmin -p PDF -E -v cups-pdf:/ -P ") + kPdfDriver);
  ASSERT_EQ(added.status, 0) << added.output;

  const fs::path out = pdfDirectory();
  const std::set<fs::path> before = reportsIn(out);
  const ReportPage page = buildReportPage(assessment_test::categories(12, 4, 6, 2));
  const Delivery delivery = deliverPage(parsePrinterDestination("lp:PDF"), page.bytes());
  ASSERT_EQ(delivery.failure, std::nullopt)
      << delivery.failure->reason << ": " << delivery.failure->cause;
  EXPECT_EQ(delivery.remark, "");

  // The job is done once the queue holds nothing and its PDF is there.
  std::vector<fs::path> made;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < giveUp) {
    made.clear();
    for (const fs::path& report : reportsIn(out)) {
      if (!before.contains(report)) made.push_back(report);
    }
    if (!made.empty() && run("lpstat -o PDF").output.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_EQ(made.size(), 1u) << "no PDF in " << out << "\n" << scheduler.log();
  const fs::path pdf = made.front();
  const Ran info = run("pdfinfo '" + pdf.string() + "'");
  const std::string picture = directory.file("page");
  const Ran drawn =
      run("pdftoppm -q -r 72 -gray -singlefile '" + pdf.string() + "' '" + picture + "'");
  std::cout << "the scheduler made " << pdf << "\n" << info.output;
  fs::remove(pdf);

  EXPECT_NE(info.output.find("Pages:           1\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Veltrane report"), std::string::npos) << info.output;
  ASSERT_EQ(drawn.status, 0) << drawn.output;
  const std::optional<Picture> shown = readPgm(picture + ".pgm");
  ASSERT_TRUE(shown);
  // Each rule of 73 lines is one unbroken line as long as more than half the page is wide; no
  // run of letters comes near that. The page holds five, all at the same left margin.
  const std::vector<Rule> rules = rulesOn(*shown, shown->width / 2);
  std::cout << "page " << shown->width << "x" << shown->height << " pixels; rules at";
  for (const Rule& rule : rules) {
    std::cout << " (" << rule.left << ", " << rule.top << ") " << rule.length << " long;";
  }
  std::cout << "\n";
  ASSERT_EQ(rules.size(), 5u);
  for (const Rule& rule : rules) {
    EXPECT_NEAR(rule.left, rules.front().left, 2) << "a staircase";
    EXPECT_NEAR(rule.length, rules.front().length, 2);
  }
  // The two rules at the top are one line apart, with the heading's lines below them.
  EXPECT_LT(rules[1].top - rules[0].top, rules[2].top - rules[1].top);
}

}  // namespace
}  // namespace veltrane
