// The head every question screen begins with: the score so far and the section's heading.
#pragma once

#include <span>
#include <string_view>

#include "assessment/scores.h"

namespace veltrane {

class Console;

// Clears the screen, shows the running total on row 0 and the heading in light red from row 2;
// the heading's line breaks decide where the body begins.
void drawScreenHead(Console& console, const AssessmentScores& scores, std::string_view heading);

// Every point an answer gives goes into the running total as well as into its category; the
// total is never cut back.
inline void addToRunningTotal(AssessmentScores& scores, std::int16_t points) {
  scores.runningTotal = static_cast<std::int16_t>(scores.runningTotal + points);
}

// The points of a key at a question whose choices are the keys 1, 2, ... in order; any other
// key scores 0.
inline std::int16_t pointsOfChoice(std::int16_t key, std::span<const std::int16_t> points) {
  const int choice = key - '1';
  return choice >= 0 && choice < static_cast<int>(points.size())
             ? points[static_cast<std::size_t>(choice)]
             : std::int16_t{0};
}

}  // namespace veltrane
