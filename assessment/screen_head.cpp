/*
 * Starts a question screen afresh with the points given before its own answer, then the section's
 * heading.
 */
#include "assessment/screen_head.h"

#include "console/console.h"

namespace veltrane {

void drawScreenHead(Console& console, const AssessmentScores& scores, std::string_view heading) {
  console.clearScreen();
  console.moveCursor(0, 0);
  console.printText("Current score: %d   (29 is magic number)\n\n", scores.runningTotal);
  console.putAttrText(heading, attr::kLightRed);
}

}  // namespace veltrane
