/*
 * A two-argument runPointsTest that draws nothing and leaves the record unchanged.
 */
#include "assessment/points_test.h"

#include "console/console.h"

namespace veltrane {

void runPointsTest(Console&, AssessmentScores&) {}

}  // namespace veltrane
