#include "furniture/sparkle.h"

#include <cstdint>
#include <span>

#include "console/console.h"
#include "console/cp437.h"

namespace veltrane {

namespace {

constexpr std::uint8_t kOpeningPasses[] = {attr::kLightRed, attr::kLightGreen, attr::kLightBlue,
                                           attr::kYellow,   attr::kLightCyan,  attr::kWhite};
constexpr std::uint8_t kInterludePasses[] = {attr::kLightBlue, attr::kLightGreen};

// One pass of each colour, in turn, over a cleared screen.
void sparkle(Console& console, std::span<const std::uint8_t> passes) {
  console.clearScreen();
  console.moveCursor(0, 0);
  for (const std::uint8_t attribute : passes) sparklePass(console, attribute);
}

}  // namespace

void sparklePass(Console& console, unsigned char attribute) {
  // Each block is put where it falls, and the cursor is left after the last one, as writing each
  // at the cursor would leave it.
  std::int16_t lastRow = -1;
  std::int16_t lastColumn = 0;
  for (int sweep = 0; sweep < 10; ++sweep) {
    for (std::int16_t column = 0; column < 80; ++column) {
      const std::int16_t row = static_cast<std::int16_t>(console.randomNumber() / 1000);
      if (row < 25 && column < 79) {
        console.putCell(row, column, static_cast<std::uint8_t>(kFullBlock), attribute);
        lastRow = row;
        lastColumn = column;
      }
    }
  }
  if (lastRow >= 0) console.moveCursor(lastRow, static_cast<std::int16_t>(lastColumn + 1));
}

void openingSparkle(Console& console) { sparkle(console, kOpeningPasses); }

void interludeSparkle(Console& console) { sparkle(console, kInterludePasses); }

}  // namespace veltrane
