#include "shell/menu.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "assessment/points_assessment.h"
#include "assessment/report.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/host.h"
#include "furniture/backdrop.h"
#include "furniture/panels.h"
#include "furniture/sparkle.h"
#include "shell/farewell.h"
#include "shell/launcher.h"
#include "shell/quit.h"
#include "shell/settings.h"

namespace veltrane {

namespace {

constexpr std::string_view kFaqArchiveItem = " [5] New Zealand FAQ from " VELTRANE_FAQ_HOST " ";
static_assert(kFaqArchiveItem.size() <= kPanelWidth,
              "the FAQ host name must keep item 5 inside the panel");

// One text of the menu, written from the panel's first column of its row; a second text on the same
// row follows where the first ended.
struct MenuText {
  std::int16_t row;
  std::string_view text;
  std::uint8_t attribute;
  std::string_view more = {};
  std::uint8_t moreAttribute = 0;
};

constexpr std::array<MenuText, 9> kMenuTexts = {{
    {6, "      Veltrane", attr::kWhite},
    {7, kPanelRule, attr::kLightRed},
    {8, " [1] RUN the test", attr::kYellow},
    {9, " [2] Immigration Information", attr::kYellow},
    {10, " [3] New Zealand FAQ part 1", attr::kYellow, "   (FULL VERSION)", attr::kLightBlue},
    {11, " [4] New Zealand FAQ part 2", attr::kYellow, "   (FULL VERSION)", attr::kLightBlue},
    {12, kFaqArchiveItem, attr::kYellow},
    {13, " [6] New Zealand MAP", attr::kYellow},
    {15, " Please choose 1 to 6 above, or ENTER to quit", attr::kLightCyan},
}};

// Items 2 to 6: the command interpreter, told to run one companion program and end.
constexpr std::array<const char*, 5> kChildTails = {
    "/cvelinf.com", "/cvelqa1.com", "/cvelqa2.com", "/cvelqa3.com", "/cvelgeo.exe",
};

// In place of the program that could not be started: the panel of the quit question, saying
// which program and why, then the key that goes back to the menu, which it waits for.
void sayNotStarted(Console& console, const StartFailure& failure) {
  constexpr std::int16_t kFirstRow = 9;
  constexpr std::size_t kRows = 2;
  console.clearScreen();
  console.moveCursor(0, 0);
  drawBackdrop(console);
  drawMessagePanel(console);
  console.moveCursor(6, kPanelColumn);
  console.putAttrText("      Veltrane ", attr::kLightRed);
  console.moveCursor(7, kPanelColumn);
  console.putAttrText(kPanelRule, attr::kLightRed);
  // A name or a reason from the system may hold anything: what is not printable shows as '?'.
  const std::vector<std::string> head =
      wrapWords(asPrintableAscii("Cannot start " + failure.program), kPanelWidth - 1, 1);
  const std::vector<std::string> reason =
      wrapWords(asPrintableAscii(failure.reason), kPanelWidth - 1, kRows);
  console.moveCursor(8, kPanelColumn);
  if (!head.empty()) console.putAttrText(" " + head.front(), attr::kYellow);
  for (std::size_t row = 0; row < reason.size(); ++row) {
    console.moveCursor(static_cast<std::int16_t>(kFirstRow + row), kPanelColumn);
    console.putAttrText(" " + reason[row], attr::kLightCyan);
  }
  console.moveCursor(12, kPanelColumn);
  console.putAttrText("        PRESS ANY KEY TO CONTINUE", attr::kYellow);
  console.readKeyEcho();
}

// Runs the action of a menu key. False for a key that is no item, once the quit question has
// been answered with y or Y.
bool dispatch(Console& console, AssessmentScores& scores, Host& host, std::int16_t key) {
  if (key == '1') {
    runPointsTest(console, scores, host);
    return true;
  }
  if (key >= '2' && key <= '6') {
    // The child starts on a cleared screen, the cursor still hidden from the menu panel.
    console.clearScreen();
    console.moveCursor(0, 0);
    const ChildOutcome outcome =
        host.runChildProgram(console, launch::kCommandInterpreter, kChildTails[key - '2']);
    if (outcome.failure) sayNotStarted(console, *outcome.failure);
    return true;
  }
  return !askToQuit(console, scores);
}

}  // namespace

void drawMainMenu(Console& console) {
  drawMenuPanel(console);
  for (const MenuText& line : kMenuTexts) {
    console.moveCursor(line.row, kPanelColumn);
    console.putAttrText(line.text, line.attribute);
    if (!line.more.empty()) console.putAttrText(line.more, line.moreAttribute);
  }
}

int runMainMenu(Console& console, AssessmentScores& scores, Host& host) {
  for (;;) {
    host.stageReached(ProgramStage::kMenu);
    drawMainMenu(console);
    scores.lastAnswer = console.readKeyEcho();
    if (!dispatch(console, scores, host, scores.lastAnswer)) break;
    interludeSparkle(console);
  }
  showFarewell(console);
  return 0;
}

}  // namespace veltrane
