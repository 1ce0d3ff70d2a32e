/*
 * Asks the three settlement questions in turn, each on its own screen, and adds their points to
 * the category and the running total together. Within the section the category may exceed its
 * maximum; askSettlement cuts it back at the end, and from then on the two sums can differ.
 */
#include "assessment/questions.h"
#include "assessment/screen_head.h"
#include "console/console.h"

namespace veltrane {

namespace {

constexpr std::string_view kHeading = "Settlement Factors (Funding and Sponsership)\n\n\n";
constexpr std::int16_t kYes = 'y';  // only the lower-case letter: Y counts as no
constexpr std::int16_t kSettlementCap = 5;

void award(AssessmentScores& scores, std::int16_t points) {
  scores.settlementPoints = static_cast<std::int16_t>(scores.settlementPoints + points);
  addToRunningTotal(scores, points);
}

// One block gives 1 point, two give 2, three or more give 3; zero or a negative number gives none.
std::int16_t furtherBlockPoints(std::int16_t blocks) {
  if (blocks <= 0) return 0;
  return blocks < 3 ? blocks : std::int16_t{3};
}

void askFunds(Console& console, AssessmentScores& scores) {
  drawScreenHead(console, scores, kHeading);
  console.printText("Do you have at least NZ $ 100,000 settlement funds ?");
  scores.lastYesNo = console.readKeyEcho(kYesOrNoKeys);
  if (scores.lastYesNo != kYes) return;
  // Sets the category instead of adding to it, which fits because funds come first and the record
  // starts at 0. If no number is read below, these 2 points stand alone.
  scores.settlementPoints = 2;
  addToRunningTotal(scores, 2);
  console.printText("\n\nHow many OTHER blocks of NZ $ 100,000 do you have: ");
  if (console.readNumber(scores.extraBlocks)) award(scores, furtherBlockPoints(scores.extraBlocks));
}

void askSponsor(Console& console, AssessmentScores& scores) {
  drawScreenHead(console, scores, kHeading);
  console.printText("[1]  Family sponser\n");
  console.printText("[2]  Community sponser\n");
  console.printText("[3]  NONE of the above\n\n");
  console.printText("     Please enter 1 to 3 above....");
  scores.lastAnswer = console.readKeyEcho();
  if (scores.lastAnswer == '1') award(scores, 2);
  if (scores.lastAnswer == '2') award(scores, 3);
}

void askJobOffer(Console& console, AssessmentScores& scores) {
  drawScreenHead(console, scores, kHeading);
  console.printText("\n\nDo you have an offer of skilled employment ?");
  scores.lastYesNo = console.readKeyEcho(kYesOrNoKeys);
  if (scores.lastYesNo == kYes) award(scores, 3);
}

}  // namespace

void askSettlement(Console& console, AssessmentScores& scores) {
  askFunds(console, scores);
  askSponsor(console, scores);
  askJobOffer(console, scores);
  // At most 2 + 3 for funds, 3 for a sponsor and 3 for a job make 11, kept as 5. Cutting before
  // the last question would let later points pass the cap.
  if (scores.settlementPoints > kSettlementCap) scores.settlementPoints = kSettlementCap;
}

}  // namespace veltrane
