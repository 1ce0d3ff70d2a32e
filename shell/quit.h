// The quit question, asked whenever the menu gets a key that is not one of its items.
#pragma once

#include "assessment/scores.h"

namespace veltrane {

class Console;

// The question on the backdrop and message panel; the key goes into lastAnswer. True for y or
// Y only: every other key means the menu again.
bool askToQuit(Console& console, AssessmentScores& scores);

}  // namespace veltrane
