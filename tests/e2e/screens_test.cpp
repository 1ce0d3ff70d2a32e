// The program's screens as the terminal shows them, cell for cell against golden pictures, in
// 16 colours and in 8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/golden.h"
#include "tests/e2e/program_support.h"

namespace veltrane::e2e {
namespace {

TEST_P(ProgramTest, MenuStandsOverTheOpeningSparkle) {
  auto session = startedAtMenu(program());
  EXPECT_TRUE(showsGolden(*session, "menu.txt"));
}

TEST_P(ProgramTest, QuitQuestionStandsOnTheBackdrop) {
  auto session = startedAtMenu(program());
  session->typeText("\r");
  ASSERT_TRUE(waitForQuitQuestion(*session)) << session->report();
  EXPECT_TRUE(showsGolden(*session, "quit.txt"));
}

TEST_P(ProgramTest, QualificationsQuestionScreen) {
  auto session = startedAtMenu(program());
  session->typeText("1\r\r");
  ASSERT_TRUE(session->waitForText("Please enter 1 to 5 above....")) << session->report();
  EXPECT_TRUE(showsGolden(*session, "qualifications.txt"));
}

TEST_P(ProgramTest, ResultsScreenOfEachBand) {
  struct Case {
    const char* name;
    Answers answers;
    const char* golden;
  };
  // Qualifications, work experience, age, funds, further blocks, sponsor, job offer.
  const std::vector<Case> cases = {
      {"nothing answered: 0, unlikely", {}, "results_unlikely.txt"},
      {"12 + 4 + 6: 22, a near miss by 7",
       {"4", "4\r", "4", "\r", "", "\r", "\r"},
       "results_near_miss.txt"},
      {"15 + 10 + 10 + 2: 37, a pass",
       {"5", "10\r", "2", "y", "0\r", "\r", "\r"},
       "results_pass.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = startedAtMenu(program());
    ASSERT_TRUE(answerPointsTest(*session, c.answers));
    EXPECT_TRUE(showsGolden(*session, c.golden));
  }
}

TEST_P(ProgramTest, FarewellStaysOnTheNormalScreenAfterTheEnd) {
  auto session = startedAtMenu(program());
  ASSERT_TRUE(quitFromMenu(*session));
  EXPECT_FALSE(session->alternateScreen());
  EXPECT_TRUE(showsGolden(*session, "farewell.txt"));
}

}  // namespace
}  // namespace veltrane::e2e
