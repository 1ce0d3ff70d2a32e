// The points test, from its introduction to the results screen.
#pragma once

#include "assessment/scores.h"

namespace veltrane {

class Console;

// Both introduction pages, the question screens in order, then the results screen.
void runPointsTest(Console& console, AssessmentScores& scores);

}  // namespace veltrane
