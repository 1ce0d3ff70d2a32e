#include "furniture/backdrop.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "furniture/tests/cells_at.h"

namespace veltrane {
namespace {

constexpr Cell kBlock{219, attr::kLightGreen};
constexpr Cell kBlankGreen{' ', attr::kLightGreen};
constexpr Cell kBlankGrey{' ', attr::kLightGrey};

TEST(Backdrop, FillsRowsZeroToTwentyThreeAndLeavesRowTwentyFourBlankGreen) {
  MemoryTerminal terminal;
  Console console(terminal);
  console.putAttrText("left over", attr::kLightRed);
  drawBackdrop(console);
  const Screen& screen = console.screen();

  furniture_test::expectCells(screen, {{0, 0, kBlock},
                                       {23, 78, kBlock},
                                       {0, 79, kBlankGrey},
                                       {23, 79, kBlankGrey},
                                       {12, 40, kBlock},
                                       {24, 0, kBlankGreen}});
  for (int column = 0; column < kColumns; ++column) {
    EXPECT_EQ(screen.cell(24, column), kBlankGreen) << column;
  }
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_EQ(screen.cursorRow(), 24);
  EXPECT_EQ(screen.cursorColumn(), 0);
}

}  // namespace
}  // namespace veltrane
