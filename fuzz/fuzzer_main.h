// What the libFuzzer entries share: a broken rule ends the fuzzer with its words, so that
// libFuzzer keeps the input as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_checks.h"

namespace veltrane::fuzz {

inline void stopOn(const Finding& finding) {
  if (!finding) return;
  std::fprintf(stderr, "broken rule: %s\n", finding->c_str());
  std::abort();
}

}  // namespace veltrane::fuzz
