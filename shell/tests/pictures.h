// What the shell's screens should look like, worked out without the code that draws them.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/screen.h"

namespace veltrane::shell_test {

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

inline constexpr std::initializer_list<std::uint8_t> kOpeningPasses = {12, 10, 9, 14, 11, 15};
inline constexpr long kOpeningNumbers = 6 * 800;
inline constexpr std::initializer_list<std::uint8_t> kInterludePasses = {9, 10};
inline constexpr long kInterludeNumbers = 2 * 800;

// The picture of the n-th interlude (from 1) after the opening sparkle drew `opening` numbers.
Picture interludePicture(int n, long opening = kOpeningNumbers);

// The menu panel: rows 5-16, columns 16-61.
bool insideMenuPanel(int row, int column);

// One text per row: 219 shows as '#', 196 as '-', other bytes outside printable ASCII as '?'.
std::vector<std::string> characterRows(const Screen& screen);
// One hex digit per cell for attributes 0-15, '!' for any other.
std::vector<std::string> attributeRows(const Screen& screen);

}  // namespace veltrane::shell_test
