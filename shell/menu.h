// The main menu: the six items, the dispatch of a key, and the way back after every action.
#pragma once

#include "assessment/scores.h"

namespace veltrane {

class Console;
class Host;

// The menu panel over whatever lies on the screen, and the menu's texts in it. The cursor ends
// hidden where the prompt ends, at (15, 61).
void drawMainMenu(Console& console);

// The menu as one loop: draw, read a key into lastAnswer, dispatch, then the interlude sparkle
// and round again; every action comes back here without nesting. Returns the exit status, 0,
// once the farewell screen is drawn. Item 1 is the points test, which prints through the host;
// items 2 to 6 the companion programs, which the host starts. Throws EndOfInput when no key
// can come.
int runMainMenu(Console& console, AssessmentScores& scores, Host& host);

}  // namespace veltrane
