// The points test, from its introduction to the results screen.
#pragma once

#include "assessment/scores.h"

namespace veltrane {

class Console;
class Host;

// Both introduction pages, the question screens in order, then the results screen, which
// prints through the host.
void runPointsTest(Console& console, AssessmentScores& scores, Host& host);

// The introduction and every question screen, leaving their points in the record.
void askAllQuestions(Console& console, AssessmentScores& scores);

}  // namespace veltrane
