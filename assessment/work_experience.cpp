/*
 * Asks for work experience and adds its points to the score record. The number typed goes into
 * lastAnswer first and counts only if it is one of the ten choices; one special number opens a
 * welcome page instead.
 */
#include <string_view>

#include "assessment/questions.h"
#include "assessment/screen_head.h"
#include "console/console.h"

namespace veltrane {

namespace {

// Lies outside 1 to 10, so typing it never scores.
constexpr std::int16_t kWelcomeNumber = 3947;

// The first entry is a note, not a choice. The double line feeds leave a blank row after each
// choice and bring the prompt down to row 24.
constexpr std::string_view kChoices[] = {
    "Must be relevant to Post Secondary Qualifications, or in an Approved Occupation\n",
    " [1]   2 Years of relevant work experience\n\n",
    " [2]   4 Years of relevant work experience\n\n",
    " [3]   6 Years of relevant work experience\n\n",
    " [4]   8 Years of relevant work experience\n\n",
    " [5]  10 Years of relevant work experience\n\n",
    " [6]  12 Years of relevant work experience\n\n",
    " [7]  14 Years of relevant work experience\n\n",
    " [8]  16 Years of relevant work experience\n\n",
    " [9]  18 Years of relevant work experience\n\n",
    " [10] 20 Years of relevant work experience\n\n",
};

void showWelcome(Console& console) {
  console.clearScreen();
  console.moveCursor(0, 0);
  console.printText("Welcome to my immigration program ;-)\n");
  console.printText("\nHit enter..");
  console.readKeyEcho();  // any key goes on
}

}  // namespace

void askWorkExperience(Console& console, AssessmentScores& scores) {
  drawScreenHead(console, scores, "Employability Factors (Work Experience)\n");
  for (const std::string_view line : kChoices) console.printText(line);
  console.cursorOn();
  console.printText("      Please enter 1 to 10 above....");
  // Without a number the field still holds the key of the last choice: it must not count.
  if (!console.readNumber(scores.lastAnswer)) return;
  // The choice is also its points: 7, for 14 years, scores 7. Any other number leaves
  // experiencePoints and the running total as they were.
  if (scores.lastAnswer >= 1 && scores.lastAnswer <= 10) {
    scores.experiencePoints = scores.lastAnswer;
    addToRunningTotal(scores, scores.experiencePoints);
  }
  if (scores.lastAnswer == kWelcomeNumber) showWelcome(console);
}

}  // namespace veltrane
