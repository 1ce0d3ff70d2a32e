#include "furniture/panels.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "furniture/backdrop.h"
#include "tests/support/picture.h"

namespace veltrane {
namespace {

using test_support::Blanks;

// Rows 6-12, columns 16-61 blank in the backdrop's green, its blocks all around, the cursor
// hidden where the panel's last row ends.
TEST(MessagePanel, ClearsItsAreaKeepingTheBackdropColourAndNothingAround) {
  MemoryTerminal terminal;
  Console console(terminal);
  drawBackdrop(console);
  console.cursorOn();
  drawMessagePanel(console);
  EXPECT_TRUE(test_support::matchesGolden(test_support::picture(console.screen(), Blanks::kExact),
                                          "message_panel.txt"));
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
