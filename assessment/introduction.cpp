/*
 * Draws the two pages that come before the first question, one after the other, and holds each
 * until a key is read. The pages share nothing but the console, so its cursor state carries over:
 * the first page hides the cursor only while it waits, the second hides it and leaves it so for
 * the screens that follow.
 */
#include <string_view>

#include "assessment/questions.h"
#include "console/console.h"

namespace veltrane {

namespace {

// The entries are printed back to back, so indent and line breaks are part of the texts. The last
// entry has no break, which keeps the input position right behind the prompt.
constexpr std::string_view kFirstPage[] = {
    "        This program is based upon the current (1/95) immigrants\n",
    "        points score leaflet, obtained from New Zealand House in\n",
    "        London. In order to complete this program assessment you\n",
    "        must provide information relating to your age, experience,\n",
    "        financial situation, and other factors. The current pass\n",
    "        mark is 29, but those who score fewer than 29 points have\n",
    "        their application entered into a pool for review. The \n",
    "        actual pass mark for pool entrants is meant to fluctuate \n",
    "        each month which means that (theoretically), it's possible \n",
    "        to get through with a score lower than 29. Please note \n",
    "        this test is for those applying for the general category\n",
    "        only. Those applying under business, humanitarian, or family\n",
    "        categories should seek expert advice. Please note that there\n",
    "        is a maximum possible 40 points for all sections.\n\n\n",
    "                          Just hit ENTER to continue ",
};

void showFirstPage(Console& console) {
  console.clearScreen();
  console.moveCursor(0, 0);
  console.cursorOff();
  // Row 5, column 0: the left margin comes from the spaces in the texts.
  console.moveCursor(5, 0);
  for (const std::string_view line : kFirstPage) console.printText(line);
  console.readKeyEcho();  // any key goes on
  console.cursorOn();
}

void showSecondPage(Console& console) {
  console.clearScreen();
  console.moveCursor(0, 0);
  console.moveCursor(10, 10);
  console.putAttrText("Please answer the following questions as accurately as possible",
                      attr::kLightRed);
  console.moveCursor(12, 10);
  // The three breaks take the output from row 12 down to row 15, where the start prompt goes.
  console.putAttrText("  If you cannot give an answer, just press enter and continue\n\n\n",
                      attr::kLightRed);
  console.cursorOff();
  console.printText("                           Just hit ENTER to start");
  console.readKeyEcho();  // any key goes on
}

}  // namespace

void showIntroduction(Console& console) {
  showFirstPage(console);
  showSecondPage(console);
}

}  // namespace veltrane
