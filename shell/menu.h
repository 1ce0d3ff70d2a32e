// The main menu: the six items, the dispatch of a key, and the way back after every action.
#pragma once

#include <cstdint>
#include <functional>

#include "assessment/scores.h"

namespace veltrane {

class Console;

// What the menu starts. The program uses the points test and the launcher; tests put
// recorders here to watch the dispatch.
struct MenuActions {
  std::function<void(Console&, AssessmentScores&)> pointsTest;
  std::function<std::int16_t(Console&, const char* path, const char* tail)> childProgram;
};

namespace launch {
class ChildLauncher;
}

// The points test and the child program launcher. The launcher is prepared once and lives as
// long as the actions are used; the form without one prepares its own.
MenuActions standardMenuActions(launch::ChildLauncher& launcher);
MenuActions standardMenuActions();

// The menu panel over whatever lies on the screen, and the menu's texts in it. The cursor ends
// hidden where the prompt ends, at (15, 61).
void drawMainMenu(Console& console);

// The menu as one loop: draw, read a key into lastAnswer, dispatch, then the interlude sparkle
// and round again; every action comes back here without nesting. Returns the exit status, 0,
// once the farewell screen is drawn. Throws EndOfInput when no key can come.
int runMainMenu(Console& console, AssessmentScores& scores);
int runMainMenu(Console& console, AssessmentScores& scores, const MenuActions& actions);

}  // namespace veltrane
