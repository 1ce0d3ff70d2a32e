#include <string_view>

#include "assessment/questions.h"
#include "assessment/screen_head.h"
#include "console/console.h"

namespace veltrane {

namespace {

// The note names 55 but the choices end at 49: an age of 50 to 55 has no choice.
constexpr std::string_view kChoices[] = {
    "Note: Maximum age limit is 55 years\n\n",
    " [1]   18 - 24 Years\n\n",
    " [2]   25 - 29 Years\n\n",
    " [3]   30 - 34 Years\n\n",
    " [4]   35 - 39 Years\n\n",
    " [5]   40 - 44 Years\n\n",
    " [6]   45 - 49 Years\n\n\n",
    "       Please enter 1 to 6 above....",
};

// The points of the choices 1 to 6, from the youngest.
constexpr std::int16_t kPoints[] = {8, 10, 8, 6, 4, 2};

}  // namespace

void askAge(Console& console, AssessmentScores& scores) {
  drawScreenHead(console, scores, "Age Factors (Your Age)\n");
  for (const std::string_view line : kChoices) console.printText(line);
  scores.lastAnswer = console.readKeyEcho();
  scores.agePoints = pointsOfChoice(scores.lastAnswer, kPoints);
  addToRunningTotal(scores, scores.agePoints);
}

}  // namespace veltrane
