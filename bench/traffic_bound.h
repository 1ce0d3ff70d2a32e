// The fewest bytes any renderer could send to show a series of frames on an ANSI terminal:
// the yardstick that the real terminal's traffic is measured against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/screen.h"

namespace veltrane::bench {

// Bytes of the shortest cursor position sequence, ESC [ row ; column H (one-based), with the
// parts that may be left out left out, for a zero-based position.
std::size_t cursorMoveBytes(int row, int column);

// The pen of the terminal: the attribute of the last cell written, or none before the first
// (the terminal's default colours, no blink).
using Pen = std::optional<std::uint8_t>;

// Bytes of the shortest colour sequence, ESC [ parameters m, that turns the pen into the
// attribute: 2 parameter bytes for a new foreground (3x or 9x), 2 for a new background (4x),
// 1 to start blinking (5), 2 to stop it (25), a ';' between parameters. From no pen the
// foreground and background always count. No bytes when nothing differs.
std::size_t colourChangeBytes(Pen pen, std::uint8_t attribute);

// UTF-8 length of the glyph that shows a code page 437 byte.
std::size_t glyphBytes(std::uint8_t character);

// Adds up the bound over a session.
class TrafficBound {
 public:
  // One frame: the screen shown at a wait for a key. The first frame goes to a terminal of
  // unknown content, so all its cells count; a later frame counts only the cells that differ
  // from the frame before. Each changed cell costs its glyph and, when its attribute is not
  // the pen's, a colour change; each run of changed cells on a row costs one cursor move.
  void addFrame(const Screen& frame);
  // What is left on the normal screen at exit: the rows above the cursor, each up to its last
  // non-blank cell, all counted, as the normal screen's content is unknown.
  void addLeftRows(const Screen& screen);

  std::size_t bytes() const { return bytes_; }
  std::size_t frames() const { return frames_; }

 private:
  // Counts the cells [first, end) of a row, which all changed, as one run.
  void addRun(const Screen& screen, int row, int first, int end);

  std::optional<Screen> previous_;
  Pen pen_;
  std::size_t bytes_ = 0;
  std::size_t frames_ = 0;
};

}  // namespace veltrane::bench
