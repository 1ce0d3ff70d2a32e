/*
 * Writes the closing screen from top to bottom in one pass, each line relying on the cursor
 * position the one before left.
 */
#include "shell/farewell.h"

#include <string_view>

#include "console/console.h"
#include "console/cp437.h"
#include "furniture/repeated.h"
#include "shell/settings.h"

namespace veltrane {

namespace {

constexpr auto kRule = repeated<77>(kHorizontalLine);

constexpr std::string_view kEmailLine = "                         " VELTRANE_AUTHOR_EMAIL "\n";
static_assert(kEmailLine.size() <= 80, "the e-mail address must keep its row from wrapping");

constexpr std::string_view kThanksLine = "    Thanks for using V3.0 of the Veltrane\n";
// The spaces around the version make it match whole: a version of 3 would not pass on the strength
// of V3.0.
static_assert(kThanksLine.find(" V" VELTRANE_VERSION " ") != std::string_view::npos,
              "the farewell names the version that --version and the package say");

}  // namespace

void showFarewell(Console& console) {
  console.clearScreen();
  console.moveCursor(0, 0);
  console.printText(kRule);
  console.printText("\n");
  console.putAttrText(kThanksLine, attr::kYellow);
  console.putAttrText("              \n", attr::kYellow);
  console.putAttrText(kEmailLine, attr::kLightGreen);
  console.putAttrText("                              Be seeing you !!\n", attr::kLightBlue);
  // The rule has no newline, so the cursor is still on row 5 and the six newlines below bring it
  // to row 11.
  console.printText(kRule);
  // Then the rows down to where the shell's prompt goes.
  console.printText("\n\n\n\n\n\n");
  console.cursorOn();
}

}  // namespace veltrane
