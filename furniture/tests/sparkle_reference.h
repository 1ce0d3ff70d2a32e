// What the sparkle should look like, worked out without the code that draws it.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "console/screen.h"

namespace veltrane::furniture_test {

// The minimal standard generator from its seed, written out again for the tests.
class ReferenceGenerator {
 public:
  // Skips the first `drawn` numbers.
  explicit ReferenceGenerator(long drawn = 0);
  int next();

 private:
  std::int64_t state_ = 7'613'941;
};

using Picture = std::array<std::array<Cell, kColumns>, kRows>;

// The sparkle field on a cleared screen after the given colour passes, which start after
// `drawn` numbers of the run.
Picture sparklePicture(std::initializer_list<std::uint8_t> passes, long drawn);

inline constexpr std::initializer_list<std::uint8_t> kOpeningPasses = {
    attr::kLightRed, attr::kLightGreen, attr::kLightBlue,
    attr::kYellow,   attr::kLightCyan,  attr::kWhite};
inline constexpr long kOpeningNumbers = 6 * 800;
inline constexpr std::initializer_list<std::uint8_t> kInterludePasses = {attr::kLightBlue,
                                                                         attr::kLightGreen};
inline constexpr long kInterludeNumbers = 2 * 800;

// The picture of the n-th interlude (from 1) after the opening sparkle drew `opening` numbers.
Picture interludePicture(int n, long opening = kOpeningNumbers);

}  // namespace veltrane::furniture_test
