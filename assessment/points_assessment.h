// The points test, from its introduction to the results screen.
#pragma once

#include "assessment/scores.h"

namespace veltrane {

class Console;
struct PrinterDestination;

// Both introduction pages, the question screens in order, then the results screen, which
// prints where VELTRANE_PRINTER says.
void runPointsTest(Console& console, AssessmentScores& scores);
void runPointsTest(Console& console, AssessmentScores& scores,
                   const PrinterDestination& destination);

// The introduction and every question screen, leaving their points in the record.
void askAllQuestions(Console& console, AssessmentScores& scores);

}  // namespace veltrane
