// The report printed through a real print scheduler of the test's own into a PDF queue: the
// page comes out as one page, its rules as lines, each line at the left margin (no staircase).
// Where the scheduler or the tools to read a PDF are not installed, the test says which
// packages bring them and is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "assessment/report.h"
#include "assessment/tests/test_support.h"
#include "host/printing/page_delivery.h"
#include "host/printing/tests/print_scheduler.h"
#include "host/terminal/tests/stand_in_native_terminal.h"
#include "tests/support/files.h"

namespace veltrane {
namespace {

using printing_test::PrintScheduler;
using printing_test::quoted;
using printing_test::Ran;
using printing_test::run;
using test_support::readFile;
using test_support::StandInNativeTerminal;
using test_support::TemporaryDirectory;
namespace fs = std::filesystem;

// cups-filters' driver of a PDF printer: the page as a PDF, as the queue's filters make it.
constexpr const char* kPdfDriver = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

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

// The box that holds every dark pixel of the page.
struct Ink {
  int left;
  int top;
  int right;
  int bottom;
};

Ink inkOn(const Picture& picture) {
  Ink ink{picture.width, picture.height, -1, -1};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (!picture.dark(x, y)) continue;
      ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x),
             std::max(ink.bottom, y)};
    }
  }
  return ink;
}

// 1.5 cm at 72 dots an inch, rounded down.
constexpr int kMarginPixels = 42;

// Each test starts a print scheduler of its own: none runs where the scheduler is not installed.
class PrintQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = PrintScheduler::missing(); !missing.empty()) {
      GTEST_SKIP() << missing;
    }
  }
};

TEST_F(PrintQueue, ReportComesOutOfAPdfQueueAsOnePageWithItsRulesAsLines) {
  for (const auto& [needed, package] : {std::pair{kPdfDriver, "cups-filters"},
                                        {"/usr/bin/pdfinfo", "poppler-utils"},
                                        {"/usr/bin/pdftoppm", "poppler-utils"}}) {
    if (!fs::exists(needed))
      GTEST_SKIP() << needed << " is missing: the Debian package " << package;
  }
  TemporaryDirectory directory;
  PrintScheduler scheduler(directory.path());
  ASSERT_EQ(scheduler.start(), "");
  const fs::path pdf = directory.path() / "report.pdf";
  ASSERT_EQ(scheduler.addFileQueue("PDF", pdf, kPdfDriver), "");

  const ReportPage page = buildReportPage(assessment_test::categories(12, 4, 6, 2));
  StandInNativeTerminal terminal;
  const std::string text = page.text();
  const PrintOutcome delivery =
      deliverPage(parsePrinterDestination("lp:PDF"), {page.bytes(), text}, terminal);
  ASSERT_EQ(delivery.failure, std::nullopt)
      << delivery.failure->reason << ": " << delivery.failure->cause;
  EXPECT_EQ(delivery.remark, "");
  EXPECT_TRUE(delivery.where.starts_with("queue PDF, request PDF-")) << delivery.where;
  ASSERT_EQ(scheduler.waitUntilDone("PDF"), "");
  ASSERT_TRUE(fs::exists(pdf)) << "no PDF at " << pdf << "\n" << scheduler.log();

  const Ran info = run("pdfinfo " + quoted(pdf.string()));
  const std::string picture = directory.file("page");
  const Ran drawn =
      run("pdftoppm -q -r 72 -gray -singlefile " + quoted(pdf.string()) + " " + quoted(picture));
  std::cout << info.output;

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
  // Margins of 1.5 cm (42.5 points, a pixel each at 72 dots an inch) at least, on every side
  // that the ink comes near: the queue declares only a few points.
  const Ink ink = inkOn(*shown);
  std::cout << "ink from (" << ink.left << ", " << ink.top << ") to (" << ink.right << ", "
            << ink.bottom << ")\n";
  EXPECT_GE(ink.left, kMarginPixels);
  EXPECT_GE(ink.top, kMarginPixels);
  EXPECT_LE(ink.right, shown->width - kMarginPixels);
  EXPECT_LE(ink.bottom, shown->height - kMarginPixels);
}

// A job that cannot come out (its file cannot be written) is told within seconds, with the
// scheduler's log, rather than waited for.
TEST_F(PrintQueue, AJobThatCannotComeOutIsToldWithinSeconds) {
  TemporaryDirectory directory;
  PrintScheduler scheduler(directory.path());
  ASSERT_EQ(scheduler.start(), "");
  ASSERT_EQ(scheduler.addFileQueue("Nowhere", directory.path() / "missing/report.pdf", kPdfDriver),
            "");
  const auto start = std::chrono::steady_clock::now();
  StandInNativeTerminal terminal;
  const PrintOutcome delivery = deliverPage(parsePrinterDestination("lp:Nowhere"),
                                            {"a page\r\n\f", "a page\r\n\f"}, terminal);
  ASSERT_EQ(delivery.failure, std::nullopt) << delivery.failure->reason;
  const std::string why = scheduler.waitUntilDone("Nowhere", std::chrono::seconds(20));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(why, "");
  EXPECT_NE(why.find("[Job 1]"), std::string::npos) << why;
}

// The stock text-only driver, its output to a file: what a text printer behind it gets.
constexpr const char* kTextDriver = "drv:///cupsfilters.drv/textonly.ppd";

// The lines of a text that hold more than blanks, tabs set every 8 columns, without the
// carriage returns and form feeds that end them and the blanks at their ends (which a text
// filter drops).
std::vector<std::string> linesWithWords(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::string set;
    for (const char c : line) {
      if (c == '\t') {
        set.append(8 - set.size() % 8, ' ');
      } else if (c != '\r' && c != '\f') {
        set += c;
      }
    }
    if (const std::size_t last = set.find_last_not_of(' '); last != std::string::npos) {
      lines.push_back(set.substr(0, last + 1));
    }
  }
  return lines;
}

// A text-only queue gets every line of the report whole, no line wrapped, none lost: as it
// comes (in ASCII, which has no line characters, and with side margins that leave 73 of its 80
// columns) its rules as '-'; set up for a printer of code page 437 as the README says, its
// rules as lines. The line that confirms names the queue and the request.
TEST_F(PrintQueue, ATextOnlyQueueGetsEveryLineOfTheReport) {
  const struct {
    const char* name;
    const char* settings;  // for lpadmin, after the queue was added
    char rule;             // what the queue's printer gets for each line character
  } cases[] = {
      {"as it comes", "", '-'},
      {"in code page 437, without side margins",
       "-o PrinterEncoding-default=CP437 -o page-left-default=0 -o page-right-default=0", '\xc4'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    PrintScheduler scheduler(directory.path());
    ASSERT_EQ(scheduler.start(), "");
    const fs::path out = directory.path() / "report.txt";
    ASSERT_EQ(scheduler.addFileQueue("Text", out, kTextDriver), "");
    if (*c.settings != '\0') {
      const Ran set = run(std::string("lpadmin -p Text ") + c.settings);
      ASSERT_EQ(set.status, 0) << set.output;
    }

    const ReportPage page = buildReportPage(assessment_test::categories(12, 4, 6, 2));
    StandInNativeTerminal terminal;
    const std::string text = page.text();
    const PrintOutcome delivery =
        deliverPage(parsePrinterDestination("lp:Text"), {page.bytes(), text}, terminal);
    ASSERT_EQ(delivery.failure, std::nullopt)
        << delivery.failure->reason << ": " << delivery.failure->cause;
    EXPECT_TRUE(delivery.where.starts_with("queue Text, request Text-")) << delivery.where;
    EXPECT_FALSE(delivery.held);
    ASSERT_EQ(scheduler.waitUntilDone("Text"), "");

    std::string expected(page.bytes());
    for (char& character : expected) {
      if (character == '\xc4') character = c.rule;
    }
    EXPECT_EQ(linesWithWords(readFile(out)), linesWithWords(expected)) << scheduler.log();
    EXPECT_EQ(linesWithWords(expected).size(), 17u);
  }
}

// A stopped (disabled) queue takes the job and holds it: the report is taken, and the line that
// confirms says that it waits there.
TEST_F(PrintQueue, AStoppedQueueHoldsTheReportAndSaysSo) {
  TemporaryDirectory directory;
  PrintScheduler scheduler(directory.path());
  ASSERT_EQ(scheduler.start(), "");
  ASSERT_EQ(scheduler.addFileQueue("Text", directory.path() / "report.txt", kTextDriver), "");
  const Ran stopped = run("cupsdisable Text");
  ASSERT_EQ(stopped.status, 0) << stopped.output;

  StandInNativeTerminal terminal;
  const ReportPage page = buildReportPage(assessment_test::categories(12, 4, 6, 2));
  const std::string text = page.text();
  const PrintOutcome delivery =
      deliverPage(parsePrinterDestination("lp:Text"), {page.bytes(), text}, terminal);
  ASSERT_EQ(delivery.failure, std::nullopt) << delivery.failure->reason;
  EXPECT_TRUE(delivery.held);
  EXPECT_TRUE(delivery.where.starts_with("queue Text, request Text-")) << delivery.where;
  EXPECT_FALSE(fs::exists(directory.path() / "report.txt"));
}

// With the scheduler stopped, lp speaks of a queue that does not exist: the failure names the
// scheduler instead, lp's own words kept under it.
TEST_F(PrintQueue, AStoppedSchedulerIsNamedAsSuch) {
  TemporaryDirectory directory;
  PrintScheduler scheduler(directory.path());
  ASSERT_EQ(scheduler.start(), "");
  ASSERT_EQ(scheduler.addFileQueue("Text", directory.path() / "report.txt", kTextDriver), "");
  scheduler.stop();

  StandInNativeTerminal terminal;
  for (const char* destination : {"lp:Text", "lp"}) {
    SCOPED_TRACE(destination);
    const PrintOutcome delivery = deliverPage(parsePrinterDestination(destination),
                                              {"a page\r\n\f", "a page\r\n\f"}, terminal);
    ASSERT_NE(delivery.failure, std::nullopt);
    EXPECT_EQ(delivery.failure->reason, "the print scheduler is not running");
    EXPECT_TRUE(delivery.failure->cause.starts_with("lp: ")) << delivery.failure->cause;
  }
}

}  // namespace
}  // namespace veltrane
