/*
 * Plays a scripted run of the whole points test for each case and checks one screen of it, picked
 * by the key that was read while it was showing. The keys are queued in a MemoryTerminal,
 * runPointsTest draws on it through a Console, and the terminal keeps the screen at each key.
 * Rows, colours and cursor are then compared with the case, or a golden picture takes the place of
 * rows and colours. Every case has its own terminal and score record, so the cases share only the
 * constant scripts.
 */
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

using testing::allRows;
using testing::attributeRuns;
using testing::expectedRows;
using testing::typed;

// Qualifications 5, work experience 7, age 2, funds y with 1 further block, family sponsor, no
// job offer, then Enter at the results.
const std::vector<int> kMainRun = typed({"\r\r5", "7\r", "2", "y1\r", "1n", "\r"});
// 3947 at the work-experience question, then a key at the welcome page.
const std::vector<int> kWelcomeRun = typed({"\r\r\r", "3947\r", "x", "\r\r\r\r", "\r"});

// One screen to check. A case fills in either the rows with their colours or the golden file, and
// gives the cursor in both forms.
struct ScreenCase {
  const char* name;
  // Points at one of the scripts above. Several cases replay the same script and differ only in
  // the key at which they look.
  const std::vector<int>* script;
  // Counts from 0 over single keys, not answers. In kMainRun the two introduction keys are 0 and
  // 1, the 5 for qualifications is 2, and "7\r" takes 3 and 4, so the age screen stands at key 5.
  // Adding a key to a script shifts every later index.
  std::size_t keyRead;  // the screen as it stood when this key was read
  // Holds an entry for every row of the screen, blank rows as empty strings, so stray text on a
  // row not listed also fails the case.
  std::vector<std::string> rows;
  std::vector<std::pair<int, std::string>> colouredRows;  // every other row is 7x80
  // Where the next echoed character would land. On the work-experience screen the prompt fills
  // columns 0 to 35 of row 24, so the cursor waits at column 36.
  int cursorRow;
  int cursorColumn;
  bool cursorVisible;
  // Instead of the rows and colours: the golden picture the end-to-end tests see of this screen.
  const char* golden = nullptr;
};

// The attribute runs of a row whose first length cells are a heading, in the form attributeRuns
// returns. A heading of 39 characters gives "12x39 7x41"; the two runs must add up to the 80
// columns.
std::string heading(int length) {
  return "12x" + std::to_string(length) + " 7x" + std::to_string(80 - length);
}

// The score on each screen is the sum of the answers before it. In kMainRun qualification 5 gives
// 15, experience 7 makes it 22, age choice 2 adds 10 for 32, funds with one further block add 3
// for 35, and the family sponsor adds 2 for 37. Changing an answer in the script therefore changes
// the first row of all later screens.
const ScreenCase kScreens[] = {
    {"IntroductionFirstPage",
     &kMainRun,
     0,
     expectedRows({
         {5, "        This program is based upon the current (1/95) immigrants"},
         {6, "        points score leaflet, obtained from New Zealand House in"},
         {7, "        London. In order to complete this program assessment you"},
         {8, "        must provide information relating to your age, experience,"},
         {9, "        financial situation, and other factors. The current pass"},
         {10, "        mark is 29, but those who score fewer than 29 points have"},
         {11, "        their application entered into a pool for review. The"},
         {12, "        actual pass mark for pool entrants is meant to fluctuate"},
         {13, "        each month which means that (theoretically), it's possible"},
         {14, "        to get through with a score lower than 29. Please note"},
         {15, "        this test is for those applying for the general category"},
         {16, "        only. Those applying under business, humanitarian, or family"},
         {17, "        categories should seek expert advice. Please note that there"},
         {18, "        is a maximum possible 40 points for all sections."},
         {21, "                          Just hit ENTER to continue"},
     }),
     {},
     21,
     53,
     false},
    {"IntroductionSecondPage",
     &kMainRun,
     1,
     expectedRows({
         {10, "          Please answer the following questions as accurately as possible"},
         {12, "            If you cannot give an answer, just press enter and continue"},
         {15, "                           Just hit ENTER to start"},
     }),
     {{10, "7x10 12x63 7x7"}, {12, "7x10 12x61 7x9"}},
     15,
     50,
     false},
    {"Qualifications", &kMainRun, 2, {}, {}, 19, 35, false, "qualifications.txt"},
    {"WorkExperience",
     &kMainRun,
     3,
     expectedRows({
         {0, "Current score: 15   (29 is magic number)"},
         {2, "Employability Factors (Work Experience)"},
         {3, "Must be relevant to Post Secondary Qualifications, or in an Approved Occupation"},
         {4, " [1]   2 Years of relevant work experience"},
         {6, " [2]   4 Years of relevant work experience"},
         {8, " [3]   6 Years of relevant work experience"},
         {10, " [4]   8 Years of relevant work experience"},
         {12, " [5]  10 Years of relevant work experience"},
         {14, " [6]  12 Years of relevant work experience"},
         {16, " [7]  14 Years of relevant work experience"},
         {18, " [8]  16 Years of relevant work experience"},
         {20, " [9]  18 Years of relevant work experience"},
         {22, " [10] 20 Years of relevant work experience"},
         {24, "      Please enter 1 to 10 above...."},
     }),
     {{2, heading(39)}},
     24,
     36,
     true},
    {"WelcomePage",
     &kWelcomeRun,
     8,
     expectedRows({
         {0, "Welcome to my immigration program ;-)"},
         {2, "Hit enter.."},
     }),
     {},
     2,
     11,
     true},
    {"Age",
     &kMainRun,
     5,
     expectedRows({
         {0, "Current score: 22   (29 is magic number)"},
         {2, "Age Factors (Your Age)"},
         {3, "Note: Maximum age limit is 55 years"},
         {5, " [1]   18 - 24 Years"},
         {7, " [2]   25 - 29 Years"},
         {9, " [3]   30 - 34 Years"},
         {11, " [4]   35 - 39 Years"},
         {13, " [5]   40 - 44 Years"},
         {15, " [6]   45 - 49 Years"},
         {18, "       Please enter 1 to 6 above...."},
     }),
     {{2, heading(22)}},
     18,
     36,
     true},
    {"Funds",
     &kMainRun,
     6,
     expectedRows({
         {0, "Current score: 32   (29 is magic number)"},
         {2, "Settlement Factors (Funding and Sponsership)"},
         {5, "Do you have at least NZ $ 100,000 settlement funds ?"},
     }),
     {{2, heading(44)}},
     5,
     52,
     true},
    {"FurtherBlocks",
     &kMainRun,
     7,
     expectedRows({
         {0, "Current score: 32   (29 is magic number)"},
         {2, "Settlement Factors (Funding and Sponsership)"},
         {5, "Do you have at least NZ $ 100,000 settlement funds ?y"},
         {7, "How many OTHER blocks of NZ $ 100,000 do you have:"},
     }),
     {{2, heading(44)}},
     7,
     51,
     true},
    {"Sponsor",
     &kMainRun,
     9,
     expectedRows({
         {0, "Current score: 35   (29 is magic number)"},
         {2, "Settlement Factors (Funding and Sponsership)"},
         {5, "[1]  Family sponser"},
         {6, "[2]  Community sponser"},
         {7, "[3]  NONE of the above"},
         {9, "     Please enter 1 to 3 above...."},
     }),
     {{2, heading(44)}},
     9,
     34,
     true},
    {"JobOffer",
     &kMainRun,
     10,
     expectedRows({
         {0, "Current score: 37   (29 is magic number)"},
         {2, "Settlement Factors (Funding and Sponsership)"},
         {7, "Do you have an offer of skilled employment ?"},
     }),
     {{2, heading(44)}},
     7,
     44,
     true},
};

// GoogleTest finds this by argument type and prints the case's name in a failure instead of the
// bytes of the struct.
void PrintTo(const ScreenCase& screen, std::ostream* out) { *out << screen.name; }

class QuestionScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(QuestionScreens, ShowTheirRowsColoursAndEchoPosition) {
  const ScreenCase& expected = GetParam();
  MemoryTerminal terminal;
  testing::typeKeys(terminal, *expected.script);
  // Has to come before the run, because the screens are kept while the keys are being read.
  terminal.keepScreensAtKeys(true);
  Console console(terminal);
  AssessmentScores scores;
  test_support::StandInHost host(terminal);
  runPointsTest(console, scores, host);
  // A key left over means some question took fewer keys than the script gives it, and keyRead
  // would then point at the wrong screen. The assertion stops the case before that screen is
  // compared.
  ASSERT_EQ(terminal.keysLeft(), 0u);

  // Guards the index below: key n needs at least n + 1 kept screens.
  ASSERT_GT(terminal.screensAtKeys().size(), expected.keyRead);
  const Screen& screen = terminal.screensAtKeys()[expected.keyRead];
  if (expected.golden != nullptr) {
    // A golden case leaves rows and colouredRows empty, so the other branch would demand a blank
    // screen of it.
    EXPECT_TRUE(test_support::matchesGolden(test_support::picture(screen), expected.golden));
  } else {
    EXPECT_EQ(allRows(screen), expected.rows);
    for (int row = 0; row < kRows; ++row) {
      // The fallback for rows the case doesn't list, which makes a colour spilling onto a
      // neighbouring row fail too.
      std::string runs = "7x80";
      for (const auto& [colouredRow, colouredRuns] : expected.colouredRows) {
        if (colouredRow == row) runs = colouredRuns;
      }
      EXPECT_EQ(attributeRuns(screen, row), runs) << "row " << row;
    }
  }
  // Checked for golden cases as well, whose cursor position is given in the case.
  EXPECT_EQ(screen.cursorRow(), expected.cursorRow);
  EXPECT_EQ(screen.cursorColumn(), expected.cursorColumn);
  EXPECT_EQ(screen.cursorVisible(), expected.cursorVisible);
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, QuestionScreens, ::testing::ValuesIn(kScreens),
                         caseName<ScreenCase>);

}  // namespace
}  // namespace veltrane
