// The screens of the points test before its results. Each clears the screen, draws its texts,
// reads its answers and writes their points into the record; an answer outside the choices
// scores nothing and the test goes on.
#pragma once

#include "assessment/scores.h"

namespace veltrane {

class Console;

// Two pages, each left on any key. Leaves the cursor hidden.
void showIntroduction(Console& console);
// One key, 1 to 5: 2, 4, 8, 12 or 15 points.
void askQualifications(Console& console, AssessmentScores& scores);
// A typed number, 1 to 10: as many points. 3947 shows a welcome page. Shows the cursor.
void askWorkExperience(Console& console, AssessmentScores& scores);
// One key, 1 to 6: 8, 10, 8, 6, 4 or 2 points.
void askAge(Console& console, AssessmentScores& scores);
// Funds (y: 2, then 1 to 3 for further blocks), sponsor (2 or 3) and job offer (y: 3), then the
// category is cut back to 5; the running total keeps every point given.
void askSettlement(Console& console, AssessmentScores& scores);

}  // namespace veltrane
