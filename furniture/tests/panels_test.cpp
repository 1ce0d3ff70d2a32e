#include "furniture/panels.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "furniture/backdrop.h"
#include "furniture/tests/cells_at.h"

namespace veltrane {
namespace {

constexpr Cell kBlock{219, attr::kLightGreen};
constexpr Cell kBlankGreen{' ', attr::kLightGreen};

TEST(MessagePanel, ClearsItsAreaKeepingTheBackdropColourAndNothingAround) {
  MemoryTerminal terminal;
  Console console(terminal);
  drawBackdrop(console);
  console.cursorOn();
  drawMessagePanel(console);
  const Screen& screen = console.screen();

  furniture_test::expectCells(screen, {{6, 16, kBlankGreen},
                                       {12, 61, kBlankGreen},
                                       {6, 61, kBlankGreen},
                                       {12, 16, kBlankGreen},
                                       {5, 16, kBlock},
                                       {13, 16, kBlock},
                                       {6, 15, kBlock},
                                       {6, 62, kBlock},
                                       {13, 61, kBlock}});
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_EQ(screen.cursorRow(), 12);
  EXPECT_EQ(screen.cursorColumn(), 62);
}

TEST(MessagePanel, KeyEchoShowsInTheColourKeptFromTheBackdrop) {
  MemoryTerminal terminal{'k'};
  Console console(terminal);
  drawBackdrop(console);
  drawMessagePanel(console);
  console.moveCursor(9, 30);
  EXPECT_EQ(console.readKeyEcho(), 'k');
  EXPECT_EQ(console.screen().cell(9, 30), (Cell{'k', attr::kLightGreen}));
}

}  // namespace
}  // namespace veltrane
