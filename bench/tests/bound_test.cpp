// The yardstick of the terminal traffic, and the painter measured against it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/traffic_bound.h"
#include "console/console.h"
#include "console/memory_terminal.h"
#include "furniture/backdrop.h"
#include "furniture/panels.h"
#include "furniture/sparkle.h"
#include "host/cell_painter.h"
#include "host/tests/xterm_capabilities.h"

namespace veltrane::bench {
namespace {

TEST(TrafficBoundTest, PricesMovesColoursAndGlyphsAsTheShortestSequences) {
  struct Case {
    const char* what;
    std::size_t bytes;
    std::size_t expected;
  };
  const Case cases[] = {
      {"home", cursorMoveBytes(0, 0), 3},          // ESC [ H
      {"first column", cursorMoveBytes(9, 0), 5},  // ESC [ 1 0 H
      {"first row", cursorMoveBytes(0, 5), 5},     // ESC [ ; 6 H
      {"anywhere", cursorMoveBytes(24, 79), 8},    // ESC [ 2 5 ; 8 0 H
      {"same pen", colourChangeBytes(10, 10), 0},
      {"foreground", colourChangeBytes(10, 12), 5},            // ESC [ 9 1 m
      {"blink on", colourChangeBytes(12, 132), 7},             // ESC [ 3 1 ; 5 m
      {"blink off", colourChangeBytes(132, 4), 5},             // ESC [ 2 5 m
      {"background", colourChangeBytes(7, 0x17), 5},           // ESC [ 4 4 m
      {"from no pen", colourChangeBytes(std::nullopt, 7), 8},  // ESC [ 3 7 ; 4 0 m
      {"from no pen, blinking", colourChangeBytes(std::nullopt, 132), 10},
      {"ASCII", glyphBytes('A'), 1},
      {"a u with umlaut", glyphBytes(129), 2},
      {"full block", glyphBytes(219), 3},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.what;
}

TEST(TrafficBoundTest, CountsChangedRunsAgainstTheFrameBefore) {
  Screen first;
  TrafficBound bound;
  bound.addFrame(first);
  // Every cell of the first frame: 25 moves (3 bytes for the first row, 4 or 5 for the rest),
  // one colour set and 2000 blanks.
  const std::size_t firstFrame = 3 + 8 * 4 + 16 * 5 + 8 + 2000;
  EXPECT_EQ(bound.bytes(), firstFrame);

  Screen second = first;
  second.moveCursor(2, 10);
  second.putAttrText("ab", 7);  // same pen: 1 move, 2 glyphs
  second.moveCursor(2, 20);
  second.putAttrText("\xdb", 12);  // 1 move, 1 colour, 3 glyph bytes
  bound.addFrame(second);
  EXPECT_EQ(bound.bytes() - firstFrame, (7 + 2) + (7 + 5 + 3));
  EXPECT_EQ(bound.frames(), 2u);

  const std::size_t before = bound.bytes();
  bound.addFrame(second);
  EXPECT_EQ(bound.bytes(), before) << "an unchanged frame costs nothing";
}

TEST(TrafficBoundTest, LeftRowsCountUpToTheirLastNonBlankCell) {
  Screen screen;
  screen.putAttrText("ab   \n\nc\n", 14);
  TrafficBound bound;
  bound.addLeftRows(screen);
  // Row 0: move, colour from no pen, 2 glyphs; row 1 is blank; row 2: move (ESC [ 3 H), 1 glyph.
  EXPECT_EQ(bound.bytes(), 3 + 8 + 2 + 4 + 1);
}

// The painter on the frames of the decorations, without a terminal: at most a quarter above
// the bound, the goal for the whole program.
TEST(TrafficBoundTest, PainterStaysNearTheBound) {
  MemoryTerminal memory;
  Console console(memory);
  std::vector<Screen> frames;
  openingSparkle(console);
  frames.push_back(console.screen());
  drawMenuPanel(console);
  frames.push_back(console.screen());
  drawBackdrop(console);
  drawMessagePanel(console);
  frames.push_back(console.screen());
  interludeSparkle(console);
  frames.push_back(console.screen());

  CellPainter painter(xtermCapabilities(), CellPainter::ColourMode::kSixteen,
                      CellPainter::utf8Glyphs());
  TrafficBound bound;
  std::size_t sent = 0;
  for (const Screen& frame : frames) {
    std::string out;
    painter.paint(frame, out);
    sent += out.size();
    bound.addFrame(frame);
  }
  EXPECT_LE(static_cast<double>(sent), 1.25 * static_cast<double>(bound.bytes()))
      << "sent " << sent << ", bound " << bound.bytes();
}

}  // namespace
}  // namespace veltrane::bench
