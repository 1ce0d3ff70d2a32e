/*
 * Puts the qualifications question on one screen and turns a single key into points. The head is
 * drawn first, so the score it shows does not yet hold this answer. The key is kept in lastAnswer,
 * and its points go both into the category and into the running total.
 */
#include <string_view>

#include "assessment/questions.h"
#include "assessment/screen_head.h"
#include "console/console.h"

namespace veltrane {

namespace {

constexpr std::string_view kChoices[] = {
    " [1]  Sucessful completion of 12 years schooling.\n\n",
    " [2]  Diploma or Certificate, at least 1 year, and less than\n",
    "      2 years full time study.\n\n",
    " [3]  Diploma or Certificate, from 2 to 3 years full time study.\n\n",
    " [4]  Bachelor's Degree in any area not mentioned below in [5],\n",
    "      or a Trade Certificate or Advanced Trade Qualification.\n\n",
    " [5]  Postgraduate Degree, or a Bachelor's Degree in any Science,\n",
    "      technical or engineering area of study.\n\n\n",
    "      Please enter 1 to 5 above....",
};

// The points of the choices 1 to 5.
constexpr std::int16_t kPoints[] = {2, 4, 8, 12, 15};

}  // namespace

void askQualifications(Console& console, AssessmentScores& scores) {
  drawScreenHead(console, scores, "Employability Factors (Qualifications)\n\n\n");
  for (const std::string_view line : kChoices) console.printText(line);
  scores.lastAnswer = console.readKeyEcho();
  // Key '4' is index 3 and gives 12 points; ENTER or '6' falls outside the table and gives 0.
  scores.qualificationPoints = pointsOfChoice(scores.lastAnswer, kPoints);
  addToRunningTotal(scores, scores.qualificationPoints);
}

}  // namespace veltrane
