/*
 * Shows the results screen for one score record in each verdict band and compares it with a golden
 * picture. A single Enter is queued, which showResults reads at its prompt before it returns. The
 * test then looks at the screen kept at that key and at the record, which must have been cleared.
 */
#include "assessment/results.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "assessment/points_assessment.h"
#include "assessment/report.h"
#include "assessment/tests/test_support.h"
#include "console/console.h"
#include "console/memory_terminal.h"
#include "tests/support/named_cases.h"
#include "tests/support/picture.h"
#include "tests/support/stand_in_host.h"

namespace veltrane {
namespace {

using assessment_test::fields;
using test_support::Blanks;
using test_support::caseName;

using assessment_test::categoriesAndLeftovers;

// Each band's screen as a golden picture: the categories, the total, the verdict, the prompt
// below it with every cell's attribute, and the cursor hidden after the prompt.
struct ResultsCase {
  const char* name;
  AssessmentScores scores;
  const char* golden;
};

// The points add up to 19, 25 and 40. The leftover fields are all nonzero, so the check for a
// cleared record can't pass by accident.
const ResultsCase kResults[] = {
    {"Unlikely", categoriesAndLeftovers(8, 3, 8, 0), "results_19_unlikely.txt"},
    {"NearMiss", categoriesAndLeftovers(8, 4, 8, 5), "results_25_near_miss.txt"},
    {"Pass", categoriesAndLeftovers(15, 10, 10, 5), "results_40_pass.txt"},
};

void PrintTo(const ResultsCase& results, std::ostream* out) { *out << results.name; }

class ResultsScreen : public ::testing::TestWithParam<ResultsCase> {};

TEST_P(ResultsScreen, ShowsTheCategoriesTotalAndVerdictOfTheBand) {
  const ResultsCase& expected = GetParam();
  MemoryTerminal terminal{'\r'};
  terminal.keepScreensAtKeys(true);
  Console console(terminal);
  // A copy, because showResults clears the record it is given and the case is constant.
  AssessmentScores scores = expected.scores;
  test_support::StandInHost host(terminal);
  showResults(console, scores, host);
  // Enter alone leaves the screen without handing a page to the host.
  EXPECT_TRUE(host.pages.empty());

  // Exactly one key is read, and the index below relies on that screen being there.
  ASSERT_EQ(terminal.screensAtKeys().size(), 1u);
  EXPECT_TRUE(test_support::matchesGolden(
      test_support::picture(terminal.screensAtKeys()[0], Blanks::kExact), expected.golden));
  EXPECT_EQ(fields(scores), (std::array<int, 8>{}));
}

INSTANTIATE_TEST_SUITE_P(EveryBand, ResultsScreen, ::testing::ValuesIn(kResults),
                         caseName<ResultsCase>);

}  // namespace
}  // namespace veltrane
