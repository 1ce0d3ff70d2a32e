#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "assessment/points_assessment.h"
#include "assessment/tests/test_support.h"
#include "console/console.h"
#include "tests/support/named_cases.h"
#include "tests/support/picture.h"
#include "tests/support/stand_in_host.h"

namespace veltrane {
namespace {

using test_support::caseName;

using assessment_test::typed;
using test_support::Blanks;

// Qualifications 5, work experience 7, age 2, funds y with 1 further block, family sponsor, no
// job offer, then Enter at the results.
const std::vector<int> kMainRun = typed({"\r\r5", "7\r", "2", "y1\r", "1n", "\r"});
// 3947 at the work-experience question, then a key at the welcome page.
const std::vector<int> kWelcomeRun = typed({"\r\r\r", "3947\r", "x", "\r\r\r\r", "\r"});

// Each screen as it stood when a key was read, as a golden picture: its rows, every cell's
// attribute and where the cursor stands for the echo.
struct ScreenCase {
  const char* name;
  const std::vector<int>* script;
  std::size_t keyRead;  // the screen as it stood when this key was read
  const char* golden;
  // kAsShown: the golden picture the end-to-end tests see of this screen on a terminal.
  Blanks blanks = Blanks::kExact;
};

const ScreenCase kScreens[] = {
    {"IntroductionFirstPage", &kMainRun, 0, "introduction_first_page.txt"},
    {"IntroductionSecondPage", &kMainRun, 1, "introduction_second_page.txt"},
    {"Qualifications", &kMainRun, 2, "qualifications.txt", Blanks::kAsShown},
    {"WorkExperience", &kMainRun, 3, "work_experience.txt"},
    {"WelcomePage", &kWelcomeRun, 8, "welcome_page.txt"},
    {"Age", &kMainRun, 5, "age.txt"},
    {"Funds", &kMainRun, 6, "funds.txt"},
    {"FurtherBlocks", &kMainRun, 7, "further_blocks.txt"},
    {"Sponsor", &kMainRun, 9, "sponsor.txt"},
    {"JobOffer", &kMainRun, 10, "job_offer.txt"},
};

void PrintTo(const ScreenCase& screen, std::ostream* out) { *out << screen.name; }

class QuestionScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(QuestionScreens, ShowTheirRowsColoursAndEchoPosition) {
  const ScreenCase& expected = GetParam();
  MemoryTerminal terminal;
  assessment_test::typeKeys(terminal, *expected.script);
  terminal.keepScreensAtKeys(true);
  Console console(terminal);
  AssessmentScores scores;
  test_support::StandInHost host(terminal);
  runPointsTest(console, scores, host);
  ASSERT_EQ(terminal.keysLeft(), 0u);

  ASSERT_GT(terminal.screensAtKeys().size(), expected.keyRead);
  const Screen& screen = terminal.screensAtKeys()[expected.keyRead];
  EXPECT_TRUE(
      test_support::matchesGolden(test_support::picture(screen, expected.blanks), expected.golden));
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, QuestionScreens, ::testing::ValuesIn(kScreens),
                         caseName<ScreenCase>);

}  // namespace
}  // namespace veltrane
