/*
 * Plays complete sets of answers and checks the score record they leave, then the verdict shown
 * for it. askAllQuestions takes the introduction and every question, and must leave just the one
 * key that showResults reads afterwards. The record has to be compared between the two calls,
 * since showResults sets it back to zeros. A last test plays two runs on the same terminal,
 * console and record to show that no points carry over.
 */
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "assessment/points_assessment.h"
#include "assessment/results.h"
#include "assessment/tests/test_support.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/memory_terminal.h"
#include "tests/support/named_cases.h"
#include "tests/support/stand_in_host.h"

namespace veltrane {
namespace {

using test_support::caseName;

using test_support::rowText;
using testing::fields;
using testing::typed;
using testing::operator+;

// One entry in a script, but two reads for the program: a question that takes a single key gets 0,
// and the next such question gets the scan code.
const std::vector<int> kF1 = {key::extended(key::kF1)};

// The introduction's two keys, then the answers up to the job offer; Enter is \r.
std::vector<int> answers(std::initializer_list<std::string_view> texts) {
  // askAllQuestions shows the two introduction pages itself, so each script needs these keys ahead
  // of its first answer.
  return typed("\r\r") + typed(texts);
}

// One set of answers with the record and the verdict it must lead to.
struct WholeRun {
  const char* name;
  // Ends with the job offer; the test adds the key for the results screen. An answer may reach
  // past its own question: in "4 2\r" the 4 answers work experience and the 2 stays pending, so
  // after "y" the further-blocks question takes it without a key of its own and settlement becomes
  // 2 + 2 = 4.
  std::vector<int> script;
  // qualification, experience, age, settlement, running total, last answer, last yes/no,
  // further blocks, as the questions leave them.
  std::array<int, 8> record;
  // Depends on the total of the four categories: 19 is still unlikely, 20 to 28 name the distance
  // to 29, and 29 passes. A total of 20 reads 9 points below.
  std::string verdict;  // row 19 of the results screen
};

// The running total adds settlement points uncapped while the category stops at 5. TopAnswers has
// 15 + 10 + 10 and 5 + 3 + 3 for settlement, which makes a running total of 46 but a shown total
// of 40. Experience is held in 16 bits, so 65537 becomes 1 and scores 1 point, whereas 0, 11 and
// -3 score nothing. Funds give 2 points plus one for each further block up to three; a negative
// count takes nothing away. The 13 in EnterEverywhere is the code of Enter itself.
const WholeRun kRuns[] = {
    {"EnterEverywhere",
     answers({"\r", "\r", "\r", "\r", "\r", "\r"}),
     {0, 0, 0, 0, 0, 13, 13, 0},
     "   Oh dear.... Your score is only 0... and that is unlikely"},
    {"TopAnswers",
     answers({"5", "10\r", "2", "y3\r", "2", "y"}),
     {15, 10, 10, 5, 46, '2', 'y', 3},
     "   CONGRATULATIONS... you have acheived a pass grade....."},
    {"Total19",
     answers({"3", "3\r", "1", "n", "3", "n"}),
     {8, 3, 8, 0, 19, '3', 'n', 0},
     "   Oh dear.... Your score is only 19... and that is unlikely"},
    {"Total20",
     answers({"4", "\r", "1", "n", "3", "n"}),
     {12, 0, 8, 0, 20, '3', 'n', 0},
     "   Bad luck... your score is 9 points below the pass mark"},
    {"Total28",
     answers({"5", "3\r", "2", "n", "3", "n"}),
     {15, 3, 10, 0, 28, '3', 'n', 0},
     "   Bad luck... your score is 1 points below the pass mark"},
    {"Total29",
     answers({"5", "4\r", "2", "n", "3", "n"}),
     {15, 4, 10, 0, 29, '3', 'n', 0},
     "   CONGRATULATIONS... you have acheived a pass grade....."},
    {"CappedSettlementCountsFiveInTheTotal",
     answers({"3", "4\r", "1", "y3\r", "2", "y"}),
     {8, 4, 8, 5, 31, '2', 'y', 3},
     "   Bad luck... your score is 4 points below the pass mark"},
    {"ExperienceZero",
     answers({"5", "0\r", "2", "n", "3", "n"}),
     {15, 0, 10, 0, 25, '3', 'n', 0},
     "   Bad luck... your score is 4 points below the pass mark"},
    {"ExperienceEleven",
     answers({"5", "11\r", "2", "n", "3", "n"}),
     {15, 0, 10, 0, 25, '3', 'n', 0},
     "   Bad luck... your score is 4 points below the pass mark"},
    {"ExperienceNegative",
     answers({"5", "-3\r", "2", "n", "3", "n"}),
     {15, 0, 10, 0, 25, '3', 'n', 0},
     "   Bad luck... your score is 4 points below the pass mark"},
    {"ExperienceWrapsAt65536",
     answers({"5", "65537\r", "2", "n", "3", "n"}),
     {15, 1, 10, 0, 26, '3', 'n', 0},
     "   Bad luck... your score is 3 points below the pass mark"},
    {"ExperienceAfterBlanks",
     answers({"5", " 7\r", "2", "n", "3", "n"}),
     {15, 7, 10, 0, 32, '3', 'n', 0},
     "   CONGRATULATIONS... you have acheived a pass grade....."},
    {"ExperienceWithPlusSign",
     answers({"5", "+5\r", "2", "y1\r", "3", "n"}),
     {15, 0, 10, 3, 28, '3', 'n', 1},
     "   Bad luck... your score is 1 points below the pass mark"},
    {"PendingNumberAnswersFurtherBlocks",
     answers({"3", "4 2\r", "1", "y", "3", "n"}),
     {8, 4, 8, 4, 24, '3', 'n', 2},
     "   Bad luck... your score is 5 points below the pass mark"},
    {"WelcomeNumber",
     answers({"5", "3947\r", "x", "2", "n", "3", "n"}),
     {15, 0, 10, 0, 25, '3', 'n', 0},
     "   Bad luck... your score is 4 points below the pass mark"},
    {"CapitalYIsNo",
     answers({"5", "\r", "2", "Y", "3", "Y"}),
     {15, 0, 10, 0, 25, '3', 'Y', 0},
     "   Bad luck... your score is 4 points below the pass mark"},
    {"FurtherBlocksZero",
     answers({"\r", "\r", "\r", "y0\r", "3", "n"}),
     {0, 0, 0, 2, 2, '3', 'n', 0},
     "   Oh dear.... Your score is only 2... and that is unlikely"},
    {"FurtherBlocksNegative",
     answers({"\r", "\r", "\r", "y-1\r", "3", "n"}),
     {0, 0, 0, 2, 2, '3', 'n', -1},
     "   Oh dear.... Your score is only 2... and that is unlikely"},
    {"FurtherBlocksThree",
     answers({"\r", "\r", "\r", "y3\r", "3", "n"}),
     {0, 0, 0, 5, 5, '3', 'n', 3},
     "   Oh dear.... Your score is only 5... and that is unlikely"},
    {"FurtherBlocksFour",
     answers({"\r", "\r", "\r", "y4\r", "3", "n"}),
     {0, 0, 0, 5, 5, '3', 'n', 4},
     "   Oh dear.... Your score is only 5... and that is unlikely"},
    {"FurtherBlocksLargest",
     answers({"\r", "\r", "\r", "y32767\r", "3", "n"}),
     {0, 0, 0, 5, 5, '3', 'n', 32767},
     "   Oh dear.... Your score is only 5... and that is unlikely"},
    // With the letter's line dropped, the further-blocks question waits for a line of its own.
    {"LetterAtExperienceThenFreshLine",
     answers({"5", "x\r", "2", "y3\r", "3", "n"}),
     {15, 0, 10, 5, 30, '3', 'n', 3},
     "   CONGRATULATIONS... you have acheived a pass grade....."},
    // F1 answers the age question with 0 and the funds question with its scan code 59.
    {"FunctionKeyAnswersTwoQuestions",
     answers({"5", "6\r"}) + kF1 + typed({"1", "y"}),
     {15, 6, 0, 5, 26, '1', 'y', 0},
     "   Bad luck... your score is 3 points below the pass mark"},
};

void PrintTo(const WholeRun& run, std::ostream* out) { *out << run.name; }

class WholeRuns : public ::testing::TestWithParam<WholeRun> {};

TEST_P(WholeRuns, ScoreEveryAnswerAndShowTheVerdictOfTheTotal) {
  const WholeRun& run = GetParam();
  MemoryTerminal terminal;
  // The added Enter belongs to the results screen and must still be unread once the questions are
  // done.
  testing::typeKeys(terminal, run.script + typed("\r"));
  Console console(terminal);
  AssessmentScores scores;

  askAllQuestions(console, scores);
  // Only possible here, before showResults clears the record.
  EXPECT_EQ(fields(scores), run.record);
  // More than one key left means a question took too few, none left means the questions used up
  // the key meant for the results.
  EXPECT_EQ(terminal.keysLeft(), 1u) << "every question took exactly its own keys";

  // Summed from the categories and not taken from record[4], which counts settlement without its
  // cap. CappedSettlementCountsFiveInTheTotal has 31 there, but its screen shows 8 + 4 + 8 + 5 =
  // 25.
  const int total = run.record[0] + run.record[1] + run.record[2] + run.record[3];
  test_support::StandInHost host(terminal);
  showResults(console, scores, host);
  const Screen& results = terminal.shown();
  EXPECT_EQ(rowText(results, 12),
            "TOTAL SCORE IS " + std::to_string(total) + ", OUT OF A MAXIMUM POSSIBLE 40 POINTS");
  EXPECT_EQ(rowText(results, 19), run.verdict);
  // Every field is cleared, also the last answers and the further blocks, so the next run starts
  // from zeros.
  EXPECT_EQ(fields(scores), (std::array<int, 8>{}));
  EXPECT_EQ(terminal.keysLeft(), 0u);
}

INSTANTIATE_TEST_SUITE_P(PointsTest, WholeRuns, ::testing::ValuesIn(kRuns), caseName<WholeRun>);

// The record after one run holds zeros, and pending text is the only thing a run leaves behind.
TEST(PointsTest, SecondRunStartsFromZerosAndShowsOnlyItsOwnPoints) {
  MemoryTerminal terminal;
  // Both runs are queued at once, each with its own Enter for the results. If the first took a key
  // too many or too few, all answers of the second would shift.
  testing::typeKeys(terminal, answers({"5", "10\r", "2", "y3\r", "2", "y"}) + typed("\r") +
                                  answers({"1", "\r", "6", "n", "1", "n"}) + typed("\r"));
  terminal.keepScreensAtKeys(true);
  Console console(terminal);
  AssessmentScores scores;
  test_support::StandInHost host(terminal);
  runPointsTest(console, scores, host);
  EXPECT_EQ(fields(scores), (std::array<int, 8>{}));
  // The terminal goes on adding screens to the same list, so its length after the first run is the
  // index of the second run's first screen.
  const std::size_t secondRunStart = terminal.screensAtKeys().size();
  runPointsTest(console, scores, host);
  EXPECT_EQ(terminal.keysLeft(), 0u);

  // Two introduction pages come first, which puts the qualifications question at offset 2.
  const Screen& qualifications = terminal.screensAtKeys()[secondRunStart + 2];
  // The first run reached a running total of 46; a 0 here shows that it was cleared as well.
  EXPECT_EQ(rowText(qualifications, 0), "Current score: 0   (29 is magic number)");
  const Screen& results = terminal.shown();
  // Qualification 1 gives 2 points, age choice 6 gives 2 and the family sponsor 2, with none for
  // the empty experience answer: 6 in all.
  EXPECT_EQ(rowText(results, 3), "Points scored for QUALIFICATIONS :       2  out of possible 15");
  EXPECT_EQ(rowText(results, 5), "Points scored for WORK EXPERIENCE:       0  out of possible 10");
  EXPECT_EQ(rowText(results, 7), "Points scored for AGE FACTOR     :       2  out of possible 10");
  EXPECT_EQ(rowText(results, 9), "Points scored for SETTLEMENT     :       2  out of possible 5");
  EXPECT_EQ(rowText(results, 12), "TOTAL SCORE IS 6, OUT OF A MAXIMUM POSSIBLE 40 POINTS");
  EXPECT_EQ(fields(scores), (std::array<int, 8>{}));
}

}  // namespace
}  // namespace veltrane
