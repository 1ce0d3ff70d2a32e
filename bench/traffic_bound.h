// The visual minimum: the fewest bytes a renderer that sends only what a person can see change
// could send to show a series of frames on an ANSI terminal (xterm's repertoire). It is the
// yardstick that the real terminal's traffic is measured against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/screen.h"

namespace veltrane::bench {

// A cell as a person sees it: a blank shows only its background; a steady full block is a
// blank in its colour (which can be one of the bright ones, 8-15).
struct SeenCell {
  bool blank = true;
  std::uint8_t character = ' ';
  int foreground = 7;  // PC colour numbers; a blank's does not count
  int background = 0;
  bool blink = false;  // a blank's does not count
  friend bool operator==(const SeenCell&, const SeenCell&) = default;
};
SeenCell seenCell(const Cell& cell);

// Where the cursor is, when known.
struct CursorPlace {
  int row = 0;
  int column = 0;
};

// Bytes of the cheapest cursor move to a zero-based (row, column): an absolute one, ESC [ r ; c
// H with the parts that may be left out left out; or, from a known place, a move of the row (ESC
// [ r d, line feeds, ESC [ n A or B, with n left out for 1) followed by a move of the column (ESC [
// c G, a carriage return, backspaces, ESC [ n C or D, a carriage return and ESC [ n C). Zero
// where the cursor is there already.
std::size_t cursorMoveBytes(std::optional<CursorPlace> from, int row, int column);

// The pen of the terminal: the terminal's own colours (nullopt, none of the PC's) until a colour
// was set; not blinking at first.
struct Pen {
  std::optional<int> foreground;
  std::optional<int> background;
  bool blink = false;
};

// Bytes of the shortest colour sequence, ESC [ parameters m, that makes the pen show the cell:
// for a blank only its background, for a glyph its foreground, background and blinking. 2
// parameter bytes for a new foreground (3x or 9x), 2 for a dark background (4x) and 3 for a
// bright one (10x), 1 to start blinking (5), 2 to stop it (25), a ';' between parameters, 3 for
// ESC, [ and m. No bytes when the pen shows the cell already. Updates the pen.
std::size_t colourChangeBytes(Pen& pen, const SeenCell& cell);

// UTF-8 length of the glyph that shows a code page 437 byte (1 for a blank).
std::size_t glyphBytes(std::uint8_t character);

// Adds up the visual minimum over a session.
class TrafficBound {
 public:
  // clearsInColour: the terminal clears in the pen's background (bce), as xterm does.
  explicit TrafficBound(bool clearsInColour = true) : clearsInColour_(clearsInColour) {}

  // One frame: the screen shown at a wait for a key. The first frame goes to a terminal of
  // unknown content, so all its cells count; a later frame counts only the cells that look
  // different from the frame before. Cells are written in rows, left to right: each costs its
  // glyph and, where the pen does not show it, a colour change; where the cursor is not at it,
  // the cheapest move; then the cheapest move to the frame's cursor. Where the terminal clears
  // in the pen's background, a frame may instead start from a clear in any colour (the colour
  // change and ESC [ 2 J, which leaves the cursor where it is), after which only the cells
  // that look different from a blank in that colour count; whichever is shorter.
  void addFrame(const Screen& frame);
  // What is left on the normal screen at exit, whose content is unknown: the rows above the
  // cursor down to the last row that holds a glyph, each of its 80 cells, and for every row
  // above the cursor a carriage return and a line feed.
  void addLeftRows(const Screen& screen);

  std::size_t bytes() const { return bytes_; }
  std::size_t frames() const { return frames_; }

 private:
  // The pen and the cursor as a frame leaves them, and its bytes.
  struct Writer {
    Pen pen;
    std::optional<CursorPlace> cursor;
    std::size_t bytes = 0;
    void addCell(const Screen& screen, int row, int column);
  };
  // The frame written from the writer's state: the cells that look different from the frame
  // before (all, when there is none), or after a clear in the colour.
  Writer written(const Screen& frame, std::optional<int> clearedIn) const;

  bool clearsInColour_;
  std::optional<Screen> previous_;
  Pen pen_;
  std::optional<CursorPlace> cursor_;
  std::size_t bytes_ = 0;
  std::size_t frames_ = 0;
};

}  // namespace veltrane::bench
