// The last screen of the points test: the points per category, the total and the verdict.
#pragma once

#include "assessment/scores.h"

namespace veltrane {

class Console;
class Host;

// Shows the results of the record (never its running total), waits for one key and on p or P
// asks for the printer and has the host print the report. Then every field of the
// record is 0, so the next run starts from nothing.
void showResults(Console& console, AssessmentScores& scores, Host& host);

}  // namespace veltrane
