// Value-parameterised tests whose cases are structs with a name: the name ends the test's name,
// and it stands for the case wherever GoogleTest prints the parameter (which would otherwise be
// the struct's raw bytes, different in every build). With a name generator, each case struct
// gives itself a PrintTo beside it:
//   void PrintTo(const RunCase& run, std::ostream* out) { *out << run.name; }
//   INSTANTIATE_TEST_SUITE_P(Runs, WholeRuns, ::testing::ValuesIn(kRuns), caseName<RunCase>);
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace veltrane::test_support {

template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.name);
}

}  // namespace veltrane::test_support
