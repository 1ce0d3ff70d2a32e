// Numbers of the console's random generator, written down once: the number that comes after so
// many have been drawn since the console began. The console's test checks them; the tests of the
// sparkle and of the menu use them to see how many numbers a screen drew.
#pragma once

namespace veltrane::test_support {

struct DrawnNumber {
  long drawn;
  int next;
};

inline constexpr DrawnNumber kDrawnNumbers[] = {
    {207, 32767},    // the first state whose low 16 bits are 0x8000 gives the largest value
    {800, 21116},    // after one colour pass of the sparkle
    {1600, 32147},   // after an interlude on its own
    {3200, 28852},   //
    {4800, 12947},   // after the opening sparkle
    {6400, 22251},   // then one interlude
    {8000, 13485},   // then two
    {11200, 10833},  // then four
};

// The number after `drawn` numbers, for a count in the table; -1 for any other.
constexpr int numberAfter(long drawn) {
  for (const DrawnNumber& number : kDrawnNumbers) {
    if (number.drawn == drawn) return number.next;
  }
  return -1;
}

}  // namespace veltrane::test_support
