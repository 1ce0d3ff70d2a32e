/*
 * Runs the points test as a fixed sequence of screens sharing one AssessmentScores: each question
 * leaves its points there, and runPointsTest alone goes on to showResults, which reads them and
 * then clears the record.
 */
#include "assessment/points_assessment.h"

#include "assessment/questions.h"
#include "assessment/results.h"
#include "console/host.h"

namespace veltrane {

namespace {

void askQuestions(Console& console, AssessmentScores& scores) {
  askQualifications(console, scores);
  askWorkExperience(console, scores);
  askAge(console, scores);
  askSettlement(console, scores);
}

}  // namespace

void askAllQuestions(Console& console, AssessmentScores& scores) {
  showIntroduction(console);
  askQuestions(console, scores);
}

void runPointsTest(Console& console, AssessmentScores& scores, Host& host) {
  showIntroduction(console);
  // Reported once the introduction has been left, before the first question.
  host.stageReached(ProgramStage::kPointsTest);
  askQuestions(console, scores);
  showResults(console, scores, host);
}

}  // namespace veltrane
