/*
 * Runs the whole-program check on each libFuzzer input and passes its result to stopOn.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzer_main.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  veltrane::fuzz::stopOn(veltrane::fuzz::checkProgramRun({data, size}));
  return 0;
}
