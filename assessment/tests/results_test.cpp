#include "assessment/results.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "assessment/points_assessment.h"
#include "assessment/report.h"
#include "assessment/tests/test_support.h"
#include "console/console.h"
#include "console/memory_terminal.h"
#include "tests/support/named_cases.h"
#include "tests/support/stand_in_host.h"

namespace veltrane {
namespace {

using test_support::caseName;

using test_support::readFile;
using test_support::rowText;
using test_support::TemporaryDirectory;
using testing::allRows;
using testing::attributeRuns;
using testing::expectedRows;
using testing::fields;
using testing::typed;
using testing::operator+;

const std::string kRule(73, '\xc4');
const std::string kPrompt = "                Press P to print data, or ENTER to continue";
const std::string kPromptColours = "11x21 12x2 11x18 12x6 11x12 7x21";

// The category points, with the record's other fields set as a run leaves them: the results
// screen clears every field.
AssessmentScores categoriesAndLeftovers(int qualification, int experience, int age,
                                        int settlement) {
  AssessmentScores scores = testing::categories(qualification, experience, age, settlement);
  scores.lastAnswer = '2';
  scores.lastYesNo = 'y';
  scores.extraBlocks = 3;
  return scores;
}

std::vector<std::string> resultRows(const char* points[4], int total,
                                    std::vector<std::string> verdict) {
  std::vector<std::string> rows(kRows);
  rows[0] = "RESULTS OF POINTS TEST";
  rows[3] =
      std::string("Points scored for QUALIFICATIONS :       ") + points[0] + "  out of possible 15";
  rows[5] =
      std::string("Points scored for WORK EXPERIENCE:       ") + points[1] + "  out of possible 10";
  rows[7] =
      std::string("Points scored for AGE FACTOR     :       ") + points[2] + "  out of possible 10";
  rows[9] =
      std::string("Points scored for SETTLEMENT     :       ") + points[3] + "  out of possible 5";
  rows[12] = "TOTAL SCORE IS " + std::to_string(total) + ", OUT OF A MAXIMUM POSSIBLE 40 POINTS";
  rows[14] = kRule;
  rows[17] = "Baskel Says:";
  for (std::size_t i = 0; i < verdict.size(); ++i) rows[19 + i] = verdict[i];
  rows[21 + verdict.size()] = kPrompt;
  return rows;
}

struct ResultsCase {
  const char* name;
  AssessmentScores scores;
  std::vector<std::string> rows;
  int promptRow;
};

const char* kUnlikelyPoints[] = {"8", "3", "8", "0"};
const char* kNearMissPoints[] = {"8", "4", "8", "5"};
const char* kPassPoints[] = {"15", "10", "10", "5"};

const ResultsCase kResults[] = {
    {"Unlikely", categoriesAndLeftovers(8, 3, 8, 0),
     resultRows(kUnlikelyPoints, 19,
                {"   Oh dear.... Your score is only 19... and that is unlikely",
                 "   to get you in... ever thought about Australia ???"}),
     23},
    {"NearMiss", categoriesAndLeftovers(8, 4, 8, 5),
     resultRows(kNearMissPoints, 25,
                {"   Bad luck... your score is 4 points below the pass mark",
                 "   ....but don't despair, since you will enter the monthly pool, and",
                 "   could still be in with a chance."}),
     24},
    {"Pass", categoriesAndLeftovers(15, 10, 10, 5),
     resultRows(kPassPoints, 40,
                {"   CONGRATULATIONS... you have acheived a pass grade.....",
                 "   send me a postcard from the South Island !!!"}),
     23},
};

void PrintTo(const ResultsCase& results, std::ostream* out) { *out << results.name; }

class ResultsScreen : public ::testing::TestWithParam<ResultsCase> {};

TEST_P(ResultsScreen, ShowsTheCategoriesTotalAndVerdictOfTheBand) {
  const ResultsCase& expected = GetParam();
  MemoryTerminal terminal{'\r'};
  terminal.keepScreensAtKeys(true);
  Console console(terminal);
  AssessmentScores scores = expected.scores;
  test_support::StandInHost host(terminal);
  showResults(console, scores, host);
  EXPECT_TRUE(host.pages.empty());

  ASSERT_EQ(terminal.screensAtKeys().size(), 1u);
  const Screen& screen = terminal.screensAtKeys()[0];
  EXPECT_EQ(allRows(screen), expected.rows);
  for (int row = 0; row < kRows; ++row) {
    std::string colours = "7x80";
    if (row == 0) colours = "12x22 7x58";
    if (row == 14) colours = "10x73 7x7";
    if (row == expected.promptRow) colours = kPromptColours;
    EXPECT_EQ(attributeRuns(screen, row), colours) << "row " << row;
  }
  EXPECT_EQ(screen.cursorRow(), expected.promptRow);
  EXPECT_EQ(screen.cursorColumn(), 59);
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_EQ(fields(scores), (std::array<int, 8>{}));
}

INSTANTIATE_TEST_SUITE_P(EveryBand, ResultsScreen, ::testing::ValuesIn(kResults),
                         caseName<ResultsCase>);

}  // namespace
}  // namespace veltrane
