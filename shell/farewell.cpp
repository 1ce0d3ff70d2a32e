#include "shell/farewell.h"

#include <string_view>

#include "console/console.h"
#include "shell/settings.h"

namespace veltrane {

namespace {

constexpr std::string_view kTopRule =
    "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"
    "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"
    "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"
    "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\n";
static_assert(kTopRule.size() == 78);

// The same rule, then the rows down to where the shell's prompt goes.
constexpr std::string_view kBottomRule =
    "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"
    "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"
    "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"
    "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\n\n\n\n\n\n";
static_assert(kBottomRule.size() == 83);

constexpr std::string_view kEmailLine = "                         " VELTRANE_AUTHOR_EMAIL "\n";
static_assert(kEmailLine.size() <= 80, "the e-mail address must keep its row from wrapping");

}  // namespace

void showFarewell(Console& console) {
  console.clearScreen();
  console.moveCursor(0, 0);
  console.printText(kTopRule);
  console.putAttrText("    Thanks for using V3.0 of the Veltrane\n", 14);
  console.putAttrText("              \n", 14);
  console.putAttrText(kEmailLine, 10);
  console.putAttrText("                              Be seeing you !!\n", 9);
  console.printText(kBottomRule);
  console.cursorOn();
}

}  // namespace veltrane
