// The state of one run of the points test, and the verdict on its total.
#pragma once

#include <cstdint>

namespace veltrane {

// One instance for the program's whole life; every field is 0 when a run starts.
struct AssessmentScores {
  std::int16_t qualificationPoints = 0;  // 0, 2, 4, 8, 12 or 15
  std::int16_t experiencePoints = 0;     // 0-10
  std::int16_t agePoints = 0;            // 0, 2, 4, 6, 8 or 10
  std::int16_t settlementPoints = 0;     // up to 11 during the settlement section, then at most 5
  std::int16_t runningTotal = 0;         // every point given in the run; never cut back (0-46)
  std::int16_t lastAnswer = 0;           // the last key read at a choice, or the number typed
  std::int16_t lastYesNo = 0;            // the key at the funds and job-offer questions
  std::int16_t extraBlocks = 0;          // the number of further blocks of settlement funds

  void clear() { *this = AssessmentScores{}; }
};

enum class VerdictBand { Unlikely, NearMiss, Pass };

inline constexpr std::int16_t kPassMark = 29;

// The four categories added up: 0-40. The results screen and the report show this, never the
// running total.
constexpr std::int16_t totalScore(const AssessmentScores& scores) {
  return static_cast<std::int16_t>(scores.qualificationPoints + scores.experiencePoints +
                                   scores.agePoints + scores.settlementPoints);
}

// Below 20 unlikely, 20-28 a near miss (29 minus the total points short), 29 and up a pass.
constexpr VerdictBand verdictBand(std::int16_t total) {
  if (total < 20) return VerdictBand::Unlikely;
  if (total < kPassMark) return VerdictBand::NearMiss;
  return VerdictBand::Pass;
}

}  // namespace veltrane
