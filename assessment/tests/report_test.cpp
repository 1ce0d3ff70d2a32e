#include "assessment/report.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "assessment/tests/test_support.h"
#include "tests/support/files.h"
#include "tests/support/picture.h"

namespace veltrane {
namespace {

using assessment_test::categories;

// Each page as a file among the golden pictures, byte for byte. The page of nothing answered is
// the one the end-to-end tests print at the results of an empty run, the near miss the one of
// their points test that prints.
struct PageCase {
  const char* golden;
  AssessmentScores scores;
  // Counts line feeds. The page for 24 points has one more than the others.
  int lines;
};

const PageCase kPages[] = {
    {"report_unlikely.prn", categories(0, 0, 0, 0), 35},
    {"report_19.prn", categories(8, 3, 8, 0), 35},
    {"report_near_miss.prn", categories(12, 4, 6, 0), 36},
    {"report_24.prn", categories(12, 4, 6, 2), 36},
    {"report_29.prn", categories(15, 4, 10, 0), 35},
    {"report_40.prn", categories(15, 10, 10, 5), 35},
};

// The file's name without its extension: "report_19".
std::string pageName(const PageCase& page) {
  const std::string golden = page.golden;
  return golden.substr(0, golden.find('.'));
}
void PrintTo(const PageCase& page, std::ostream* out) { *out << pageName(page); }

class ReportPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(ReportPages, AreTheGoldenPageByteForByte) {
  const PageCase& expected = GetParam();
  const std::string page(buildReportPage(expected.scores).bytes());
  EXPECT_TRUE(test_support::matchesGoldenBytes(page, expected.golden));

  std::size_t lineBreaks = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\n') {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(page[i - 1], '\r') << "a line feed alone at byte " << i;
      ++lineBreaks;
    }
    if (page[i] == '\r') {
      EXPECT_EQ(page[i + 1], '\n') << "a carriage return alone at byte " << i;
    }
  }
  EXPECT_EQ(lineBreaks, static_cast<std::size_t>(expected.lines));
  EXPECT_EQ(page.find('\f'), page.size() - 1) << "one form feed, at the very end";

  const std::string rule = " " + std::string(73, '\xc4') + "\r\n";
  std::size_t rules = 0;
  for (std::size_t at = page.find(rule); at != std::string::npos; at = page.find(rule, at + 1)) {
    ++rules;
  }
  EXPECT_EQ(rules, 5u);
  EXPECT_EQ(page.substr(page.size() - 1 - rule.size()), rule + "\f");

  // Its text in UTF-8 is the same page with the rules as U+2500: no other byte of the golden
  // pages lies outside ASCII, and the tabs, line breaks and form feed stay as they are.
  std::string utf8;
  for (const char c : page) utf8 += c == '\xc4' ? std::string("\xe2\x94\x80") : std::string(1, c);
  EXPECT_EQ(buildReportPage(expected.scores).text(), utf8);
}

// The text as the browser edition's test compares it with what the page shows and downloads.
TEST(ReportPages, TextIsTheGoldenTextByteForByte) {
  EXPECT_EQ(buildReportPage(categories(0, 0, 0, 0)).text(),
            test_support::readFile(test_support::goldenPath("report_unlikely.utf8")));
  EXPECT_EQ(buildReportPage(categories(12, 4, 6, 0)).text(),
            test_support::readFile(test_support::goldenPath("report_near_miss.utf8")));
}

INSTANTIATE_TEST_SUITE_P(EveryBand, ReportPages, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return pageName(info.param); });

// A message over the print panel's rows: broken at blanks, a word too long for a row where the
// row ends, and only what does not fit into the rows cut, with an ellipsis.
TEST(PanelMessage, WrapsAtBlanksAndCutsOnlyWhatDoesNotFit) {
  // In CutWithAnEllipsis "three four" needs 10 columns of 9, so the last row keeps "three" and "
  // ..." fills it exactly. Text of blanks alone gives no rows, not one empty row.
  const struct {
    const char* name;
    std::string text;
    std::size_t width;
    std::size_t rows;
    std::vector<std::string> expected;
  } cases[] = {
      {"FitsOneRow", "lp: no queue", 20, 3, {"lp: no queue"}},
      {"ExactlyARow", "abc defg", 8, 1, {"abc defg"}},
      {"BreaksAtBlanks",
       "lp: Error - The printer or class does not exist.",
       20,
       4,
       {"lp: Error - The", "printer or class", "does not exist."}},
      {"BlanksRunTogether", "  one   two  ", 20, 2, {"one two"}},
      {"LongWordBrokenAtTheRowsEnd",
       "see /var/spool/cups/tmp/x",
       10,
       4,
       {"see", "/var/spool", "/cups/tmp/", "x"}},
      {"CutWithAnEllipsis", "one two three four five six", 9, 2, {"one two", "three ..."}},
      {"CutMidWordWhereItMust", "aaa bbbbbbbbbb", 8, 1, {"aaa b..."}},
      {"Nothing", "   ", 10, 2, {}},
      {"NoRows", "text", 10, 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrapWords(c.text, c.width, c.rows), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace veltrane
