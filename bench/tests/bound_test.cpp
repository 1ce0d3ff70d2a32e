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
#include "host/terminal/cell_painter.h"
#include "host/terminal/tests/xterm_capabilities.h"

namespace veltrane::bench {
namespace {

TEST(TrafficBoundTest, PricesMovesColoursAndGlyphsAsTheShortestSequences) {
  struct Case {
    const char* what;
    std::size_t bytes;
    std::size_t expected;
  };
  const CursorPlace at{3, 5};
  const auto colour = [](Pen pen, const Cell& cell) {
    return colourChangeBytes(pen, seenCell(cell));
  };
  const Pen grey{7, 0, false};
  const Pen blinkingRed{4, 0, true};
  const Cell blank{' ', 7};
  const Cell brightBlock{219, 12};
  const Case cases[] = {
      {"home", cursorMoveBytes(std::nullopt, 0, 0), 3},          // ESC [ H
      {"first column", cursorMoveBytes(std::nullopt, 9, 0), 5},  // ESC [ 1 0 H
      {"first row", cursorMoveBytes(std::nullopt, 0, 5), 5},     // ESC [ ; 6 H
      {"anywhere", cursorMoveBytes(std::nullopt, 24, 79), 8},    // ESC [ 2 5 ; 8 0 H
      {"there already", cursorMoveBytes(at, 3, 5), 0},
      {"one forward", cursorMoveBytes(at, 3, 6), 3},             // ESC [ C
      {"one back", cursorMoveBytes(at, 3, 4), 1},                // BS
      {"left margin", cursorMoveBytes(at, 3, 0), 1},             // CR
      {"one down", cursorMoveBytes(at, 4, 5), 1},                // LF
      {"two down at the margin", cursorMoveBytes(at, 5, 0), 3},  // LF LF CR
      {"one up", cursorMoveBytes(at, 2, 5), 3},                  // ESC [ A
      {"far along the row", cursorMoveBytes(at, 3, 40), 5},      // ESC [ 3 5 C
      {"same pen", colour(grey, {'x', 7}), 0},
      {"foreground", colour(grey, {'x', 12}), 5},       // ESC [ 9 1 m
      {"blink on", colour(grey, {'x', 0x84}), 7},       // ESC [ 3 1 ; 5 m
      {"blink off", colour(blinkingRed, {'x', 4}), 5},  // ESC [ 2 5 m
      {"background", colour(grey, {'x', 0x17}), 5},     // ESC [ 4 4 m
      {"a blank in any foreground and blinking", colour(blinkingRed, {' ', 0x0E}), 0},
      {"a blank's background", colour(grey, {' ', 0x17}), 5},            // ESC [ 4 4 m
      {"a bright block as a background", colour(grey, brightBlock), 6},  // ESC [ 1 0 1 m
      {"from the terminal's pen", colour(Pen{}, {'x', 7}), 8},           // ESC [ 3 7 ; 4 0 m
      {"from the terminal's pen, a blank", colour(Pen{}, blank), 5},
      {"ASCII", glyphBytes('A'), 1},
      {"a u with umlaut", glyphBytes(129), 2},
      {"a blank", glyphBytes(' '), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.what;
  EXPECT_EQ(seenCell({219, 4}), seenCell({' ', 0x47})) << "a dark block is a blank in its colour";
  EXPECT_NE(seenCell({219, 0x84}), seenCell({' ', 0x47})) << "a blinking block keeps its glyph";
}

TEST(TrafficBoundTest, CountsTheCellsThatLookDifferentFromTheFrameBefore) {
  Screen first;
  TrafficBound bound(false);  // a terminal that clears in its own colours
  bound.addFrame(first);
  // Every cell of the first frame: a move to each row (3 bytes for the first, 4 or 5 for the
  // rest), one background, 2000 blanks, and the move home for the cursor.
  const std::size_t firstFrame = 3 + 8 * 4 + 16 * 5 + 5 + 2000 + 3;
  EXPECT_EQ(bound.bytes(), firstFrame);

  Screen second = first;
  second.moveCursor(2, 10);
  second.putAttrText("ab", 7);  // ESC [ 3 ; 1 1 H, the foreground, 2 glyphs
  second.moveCursor(2, 20);
  second.putAttrText("\xdb", 12);  // ESC [ 8 C, the bright background, a blank
  second.moveCursor(5, 5);
  second.putAttrText(" ", 0x0E);  // looks as it did
  second.moveCursor(2, 21);
  bound.addFrame(second);
  EXPECT_EQ(bound.bytes() - firstFrame, (7 + 5 + 2) + (4 + 6 + 1));
  EXPECT_EQ(bound.frames(), 2u);

  const std::size_t before = bound.bytes();
  bound.addFrame(second);
  EXPECT_EQ(bound.bytes(), before) << "an unchanged frame costs nothing";
}

// Where the terminal clears in the pen's background, a frame can start from a clear in any
// colour, and then counts only the cells that differ from a blank in it.
TEST(TrafficBoundTest, AClearInAnyColourCountsWhereItIsShorter) {
  Screen blue;
  blue.putAttrText(std::string(kColumns * kRows - 1, ' '), 0x10);
  blue.moveCursor(0, 0);
  TrafficBound bound;
  bound.addFrame(blue);
  // The blue background, ESC [ 2 J, the black corner (its move, background and blank), home.
  EXPECT_EQ(bound.bytes(), 5u + 4 + (8 + 5 + 1) + 3);

  Screen red = blue;
  red.moveCursor(0, 0);
  red.putAttrText(std::string(kColumns * kRows - 1, '\xdb'), 12);
  red.moveCursor(0, 0);
  const std::size_t before = bound.bytes();
  bound.addFrame(red);
  EXPECT_EQ(bound.bytes() - before, 6u + 4 + (8 + 5 + 1) + 3)
      << "the bright background, the clear, the black corner and home again";

  Screen dotted = red;
  dotted.moveCursor(3, 3);
  dotted.putAttrText(".", 12);
  const std::size_t redBytes = bound.bytes();
  bound.addFrame(dotted);
  EXPECT_LT(bound.bytes() - redBytes, 20u) << "a small change is cheaper than a clear";
}

TEST(TrafficBoundTest, LeftRowsAreWholeDownToTheLastGlyph) {
  Screen screen;
  screen.putAttrText("ab   \n\nc\n\n", 14);
  TrafficBound bound;
  bound.addLeftRows(screen);
  // Rows 0-2 whole: the colour from the terminal's pen, 80 cells each, a blank row's
  // background; row 3 blank below the last glyph; a line end for each of the four.
  EXPECT_EQ(bound.bytes(), 8 + 80 + 80 + 80 + 4 * 2);
}

// The painter on the frames of the decorations, without a terminal: at most 5 % above the
// visual minimum, on a terminal that clears in its own colours and on one that clears in the
// pen's background.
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

  for (const bool clearsInColour : {false, true}) {
    SCOPED_TRACE(clearsInColour ? "bce" : "no bce");
    CellPainter::Capabilities capabilities = xtermCapabilities();
    capabilities.backColourErase = clearsInColour;
    CellPainter painter(capabilities, CellPainter::ColourMode::kSixteen, CellPainter::utf8Glyphs());
    TrafficBound bound(clearsInColour);
    std::size_t sent = 0;
    for (const Screen& frame : frames) {
      std::string out;
      painter.paint(frame, out);
      sent += out.size();
      bound.addFrame(frame);
    }
    EXPECT_LE(static_cast<double>(sent), 1.05 * static_cast<double>(bound.bytes()))
        << "sent " << sent << ", bound " << bound.bytes();
  }
}

}  // namespace
}  // namespace veltrane::bench
