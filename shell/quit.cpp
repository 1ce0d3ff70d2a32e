/*
 * Draws the quit question on a cleared screen and turns one key into the answer that ends or
 * continues the menu loop.
 */
#include "shell/quit.h"

#include <string_view>

#include "console/console.h"
#include "furniture/backdrop.h"
#include "furniture/panels.h"

namespace veltrane {

bool askToQuit(Console& console, AssessmentScores& scores) {
  console.clearScreen();
  console.moveCursor(0, 0);
  drawBackdrop(console);
  drawMessagePanel(console);
  console.moveCursor(6, 16);
  console.putAttrText("      Veltrane ", attr::kLightRed);
  console.moveCursor(7, 16);
  console.putAttrText(kPanelRule, attr::kLightRed);
  console.moveCursor(9, 16);
  console.putAttrText("         DO YOU REALLY WANT TO QUIT ?", attr::kYellow);
  // Overwrites the menu key that led here: after 7, then n, lastAnswer holds 'n'.
  scores.lastAnswer = console.readKeyEcho(kYesOrNoKeys);
  // Enter (13) gives false, which dispatch inverts to keep the menu running.
  return scores.lastAnswer == 'y' || scores.lastAnswer == 'Y';
}

}  // namespace veltrane
