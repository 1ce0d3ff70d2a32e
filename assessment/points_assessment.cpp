/*
 * Runs the test as one straight sequence over a shared record: the question screens fill in the
 * points, then the results screen reads them and clears the record.
 */
#include "assessment/points_assessment.h"

#include "assessment/questions.h"
#include "assessment/results.h"

namespace veltrane {

void askAllQuestions(Console& console, AssessmentScores& scores) {
  showIntroduction(console);
  askQualifications(console, scores);
  askWorkExperience(console, scores);
  askAge(console, scores);
  askSettlement(console, scores);
}

void runPointsTest(Console& console, AssessmentScores& scores, Host& host) {
  askAllQuestions(console, scores);
  showResults(console, scores, host);
}

}  // namespace veltrane
