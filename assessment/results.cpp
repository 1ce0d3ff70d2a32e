/*
 * Turns the finished record into a results screen and offers to print it. showResults loops: it
 * draws the screen, takes one key, and on p or P moves to the print panel, where a failed print
 * leads back to a freshly drawn screen. Until the loop ends the points stay untouched and only
 * lastAnswer changes, so each pass shows and prints the same figures. Leaving the loop clears the
 * record.
 */
#include "assessment/results.h"

#include <string_view>

#include "assessment/report.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/host.h"
#include "furniture/backdrop.h"
#include "furniture/panels.h"

namespace veltrane {

namespace {

void showCategories(Console& console, const AssessmentScores& scores) {
  console.printText("Points scored for QUALIFICATIONS :       %d  out of possible 15\n\n",
                    scores.qualificationPoints);
  console.printText("Points scored for WORK EXPERIENCE:       %d  out of possible 10\n\n",
                    scores.experiencePoints);
  console.printText("Points scored for AGE FACTOR     :       %d  out of possible 10\n\n",
                    scores.agePoints);
  console.printText("Points scored for SETTLEMENT     :       %d  out of possible 5\n\n\n",
                    scores.settlementPoints);
}

// The printed page has its own copy of these texts in report.cpp, with other line breaks, so a
// change of wording has to be made in both; the band limits are shared through verdictBand.
void showVerdict(Console& console, std::int16_t total) {
  switch (verdictBand(total)) {
    case VerdictBand::Unlikely:
      console.printText("   Oh dear.... Your score is only %d... and that is unlikely\n", total);
      console.printText("   to get you in... ever thought about Australia ???\n");
      break;
    case VerdictBand::NearMiss:
      // This band holds totals of 20 to 28, so the figure runs from 9 down to 1: a total of 26 is
      // 3 points below.
      console.printText("   Bad luck... your score is %d points below the pass mark\n",
                        kPassMark - total);
      console.printText("   ....but don't despair, since you will enter the monthly pool, and\n");
      console.printText("   could still be in with a chance. \n");
      break;
    case VerdictBand::Pass:
      console.printText("   CONGRATULATIONS... you have acheived a pass grade.....\n");
      console.printText("   send me a postcard from the South Island !!!\n");
      break;
  }
}

void showPrompt(Console& console) {
  console.putAttrText("\n\n                Press", attr::kLightCyan);
  console.putAttrText(" P", attr::kLightRed);
  console.putAttrText(" to print data, or", attr::kLightCyan);
  console.putAttrText(" ENTER", attr::kLightRed);
  console.putAttrText(" to continue", attr::kLightCyan);
}

// Hands back printReport's result, which decides in showResults whether the loop ends.
bool printFromPanel(Console& console, const AssessmentScores& scores, Host& host) {
  drawBackdrop(console);
  drawMessagePanel(console);
  // The prompt sits on row 6 because printReport goes on using the same panel: it writes its
  // messages on rows 7 to 12 without drawing the panel again.
  console.moveCursor(6, 16);
  console.putAttrText("        CHECK PRINTER, AND PRESS ENTER", attr::kYellow);
  console.readKeyEcho();  // any key prints: this prompt cannot cancel
  return printReport(console, scores, host);
}

// The results screen, up to its key.
std::int16_t showScreen(Console& console, const AssessmentScores& scores) {
  // One value feeds both the total line and the verdict, so the two always agree.
  const std::int16_t total = totalScore(scores);
  console.clearScreen();
  console.moveCursor(0, 0);
  console.putAttrText("RESULTS OF POINTS TEST\n\n\n", attr::kLightRed);
  showCategories(console, scores);
  console.printText("TOTAL SCORE IS %d, OUT OF A MAXIMUM POSSIBLE 40 POINTS\n\n", total);
  console.putAttrText(kResultsRule, attr::kLightGreen);
  console.putAttrText("\n\n", attr::kLightGreen);
  console.printText("\nBaskel Says:\n\n");
  showVerdict(console, total);
  console.cursorOff();
  showPrompt(console);
  return console.readKeyEcho();
}

}  // namespace

void showResults(Console& console, AssessmentScores& scores, Host& host) {
  // A report that was not printed brings the results back, so that P can try again: the
  // answers are not lost to a printer that was not ready.
  while (true) {
    // Inside the loop, so the host is told again when a failed print brings the results back.
    host.stageReached(ProgramStage::kResults);
    scores.lastAnswer = showScreen(console, scores);
    if (scores.lastAnswer != 'p' && scores.lastAnswer != 'P') break;
    if (printFromPanel(console, scores, host)) break;
  }
  // Has to follow the loop, since a repeated print still needs the points. It also wipes
  // lastAnswer, so the caller cannot learn which key ended the screen.
  scores.clear();
}

}  // namespace veltrane
