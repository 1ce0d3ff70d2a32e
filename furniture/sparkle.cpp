#include "furniture/sparkle.h"

#include <array>
#include <cstdint>
#include <span>

#include "console/console.h"
#include "console/cp437.h"
#include "console/random_numbers.h"

namespace veltrane {

namespace {

constexpr std::uint8_t kOpeningPasses[] = {attr::kLightRed, attr::kLightGreen, attr::kLightBlue,
                                           attr::kYellow,   attr::kLightCyan,  attr::kWhite};
constexpr std::uint8_t kInterludePasses[] = {attr::kLightBlue, attr::kLightGreen};
constexpr int kSweeps = 10;
constexpr auto kBlock = static_cast<std::uint8_t>(kFullBlock);

// One pass of numbers: ten sweeps over the columns, put(row, column) wherever a number falls on
// a row of the screen, never in column 79.
template <class Put>
constexpr void strew(RandomNumbers& numbers, Put put) {
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    for (std::int16_t column = 0; column < kColumns; ++column) {
      const auto row = static_cast<std::int16_t>(numbers.next() / 1000);
      if (row < kRows && column < kColumns - 1) put(row, column);
    }
  }
}

// One pass of each colour, in turn, over a cleared screen.
void sparkle(Console& console, std::span<const std::uint8_t> passes) {
  console.clearScreen();
  console.moveCursor(0, 0);
  for (const std::uint8_t attribute : passes) sparklePass(console, attribute);
}

// The opening from the first of the random numbers: every cell, and the cursor as writing the
// blocks at it would leave it. The same picture at every start, so it is made as the program is
// built.
struct Strewn {
  std::array<Cell, kRows * kColumns> cells{};
  std::int16_t cursorRow = 0;
  std::int16_t cursorColumn = 0;
};
constexpr Strewn openingFromTheStart() {
  Strewn strewn;
  RandomNumbers numbers;
  for (const std::uint8_t attribute : kOpeningPasses) {
    strew(numbers, [&](std::int16_t row, std::int16_t column) {
      strewn.cells[static_cast<std::size_t>(row * kColumns + column)] = {kBlock, attribute};
      strewn.cursorRow = row;
      strewn.cursorColumn = static_cast<std::int16_t>(column + 1);
    });
  }
  return strewn;
}
constexpr Strewn kOpening = openingFromTheStart();

}  // namespace

void sparklePass(Console& console, unsigned char attribute) {
  // Each block is put where it falls, and the cursor is left after the last one, as writing each
  // at the cursor would leave it.
  std::int16_t lastRow = -1;
  std::int16_t lastColumn = 0;
  strew(console.randomNumbers(), [&](std::int16_t row, std::int16_t column) {
    console.putCell(row, column, kBlock, attribute);
    lastRow = row;
    lastColumn = column;
  });
  if (lastRow >= 0) console.moveCursor(lastRow, static_cast<std::int16_t>(lastColumn + 1));
}

void openingSparkle(Console& console) {
  if (!(console.randomNumbers() == RandomNumbers{})) {
    sparkle(console, kOpeningPasses);
    return;
  }
  console.putCells(kOpening.cells);
  console.moveCursor(kOpening.cursorRow, kOpening.cursorColumn);
  console.randomNumbers().skip(std::size(kOpeningPasses) * kSweeps * kColumns);
}

void interludeSparkle(Console& console) { sparkle(console, kInterludePasses); }

}  // namespace veltrane
