/*
 * Replays the number sequence into a grid of cells, first skipping the numbers that earlier
 * pictures used.
 */
#include "furniture/tests/sparkle_reference.h"

namespace veltrane::furniture_test {

ReferenceGenerator::ReferenceGenerator(long drawn) {
  for (long i = 0; i < drawn; ++i) next();
}

int ReferenceGenerator::next() {
  // The 64-bit state holds the product, which outgrows 32 bits.
  state_ = (16807 * state_) % 2'147'483'647;
  // The low 16 bits, read as signed, lose their sign: 0xFFFF is -1 and gives 1.
  const int low = static_cast<int>(state_ & 0xFFFF);
  if (low < 0x8000) return low;
  if (low == 0x8000) return 32767;
  return 0x10000 - low;  // the negation of the negative 16-bit value
}

Picture sparklePicture(std::initializer_list<std::uint8_t> passes, long drawn) {
  Picture picture{};
  ReferenceGenerator generator(drawn);
  for (const std::uint8_t colour : passes) {
    for (int sweep = 0; sweep < 10; ++sweep) {
      for (int column = 0; column < kColumns; ++column) {
        const int row = generator.next() / 1000;
        if (row < kRows && column < kColumns - 1) picture[row][column] = Cell{219, colour};
      }
    }
  }
  return picture;
}

Picture interludePicture(int n, long opening) {
  // For n = 3 and the default opening, 4800 + 2 * 1600 = 8000 numbers are skipped.
  return sparklePicture(kInterludePasses, opening + (n - 1) * kInterludeNumbers);
}

}  // namespace veltrane::furniture_test
