/*
 * Prices frames for a renderer that sends no byte more than it must, without sending anything.
 * Each frame is priced as plain changes and, where the terminal clears in colour, also after a
 * clear in each of the 16 colours, and the cheapest way counts. The pricing works on a copy of the
 * pen and cursor, so a rejected way leaves no trace. The pen, cursor and cells of the chosen way
 * are where the next frame starts, so frames must be added in the order they were shown. The rows
 * left at exit go into the same total.
 */
#include "bench/traffic_bound.h"

#include <algorithm>

#include "console/cp437.h"

namespace veltrane::bench {

namespace {

// Zero counts as one digit. The value must not be negative.
std::size_t digits(int value) {
  std::size_t count = 1;
  for (; value >= 10; value /= 10) ++count;
  return count;
}

constexpr std::size_t kEscapeBracket = 2;  // ESC [
constexpr std::size_t kFinal = 1;          // H, m or the letter of a move

// ESC [ n X, with n left out for 1.
std::size_t countedMove(int count) {
  return kEscapeBracket + kFinal + (count == 1 ? 0 : digits(count));
}

// From row 3 to row 5, two line feeds (2 bytes) beat ESC [ 6 d and ESC [ 2 B (4 bytes each).
// Upwards no one-byte step is considered, so the absolute and the counted move compete alone.
std::size_t rowMove(int from, int to) {
  if (from == to) return 0;
  std::size_t best = kEscapeBracket + digits(to + 1) + kFinal;  // ESC [ r d
  if (to > from) {
    best = std::min({best, static_cast<std::size_t>(to - from), countedMove(to - from)});
  } else {
    best = std::min(best, countedMove(from - to));
  }
  return best;
}

std::size_t columnMove(int from, int to) {
  if (from == to) return 0;
  std::size_t best = kEscapeBracket + digits(to + 1) + kFinal;  // ESC [ c G
  // No move takes less than one byte, so column 0 needs no comparison.
  if (to == 0) return 1;                                        // CR
  best = std::min(best, 1 + countedMove(to));                   // CR, then forward
  if (to > from) {
    best = std::min(best, countedMove(to - from));
  } else {
    best = std::min({best, static_cast<std::size_t>(from - to), countedMove(from - to)});
  }
  return best;
}

}  // namespace

// Blanks get a fixed character, foreground and blink, so that two of them compare equal whenever
// their backgrounds do. Character 219 with attribute 0x1E becomes a blank on colour 14. A blinking
// full block stays a glyph, because its background shows in turn.
SeenCell seenCell(const Cell& cell) {
  constexpr std::uint8_t kFullBlock = 219;
  const int foreground = cell.attribute & 0x0F;
  const int background = (cell.attribute >> 4) & 0x07;
  const bool blink = (cell.attribute & 0x80) != 0;
  if (cell.character == kFullBlock && !blink) return {true, ' ', 7, foreground, false};
  if (cell.character == ' ') return {true, ' ', 7, background, false};
  return {false, cell.character, foreground, background, blink};
}

std::size_t cursorMoveBytes(std::optional<CursorPlace> from, int row, int column) {
  if (from && from->row == row && from->column == column) return 0;
  std::size_t best = kEscapeBracket + kFinal;
  // The semicolon stays when the row is left out: row 0, column 9 is ESC [ ; 1 0 H, 6 bytes.
  if (column > 0) best += 1 + digits(column + 1);  // ; and the column
  if (row > 0) best += digits(row + 1);
  if (from) best = std::min(best, rowMove(from->row, row) + columnMove(from->column, column));
  return best;
}

std::size_t colourChangeBytes(Pen& pen, const SeenCell& cell) {
  std::size_t parameters = 0;
  std::size_t bytes = 0;
  const auto add = [&](std::size_t length) {
    bytes += length;
    ++parameters;
  };
  // A colour that is still nullopt differs from every number, so the first one set is paid for.
  if (pen.background != cell.background) add(cell.background >= 8 ? 3 : 2);
  pen.background = cell.background;
  // A blank leaves the pen's foreground and blinking alone, so a later glyph in the old colours
  // pays nothing for them.
  if (!cell.blank) {
    if (pen.foreground != cell.foreground) add(2);
    if (pen.blink != cell.blink) add(cell.blink ? 1 : 2);
    pen.foreground = cell.foreground;
    pen.blink = cell.blink;
  }
  // Without this return, parameters - 1 would wrap around. For colour 7 on 1 with a new pen the
  // sum below is 2 + 4 + 1 + 1 = 8 bytes, ESC [ 44;37 m.
  if (parameters == 0) return 0;
  return kEscapeBracket + bytes + (parameters - 1) + kFinal;
}

std::size_t glyphBytes(std::uint8_t character) {
  const char32_t point = cp437ToUnicode(character);
  if (point < 0x80) return 1;
  if (point < 0x800) return 2;
  if (point < 0x10000) return 3;
  return 4;
}

void TrafficBound::Writer::addCell(const Screen& screen, int row, int column) {
  const SeenCell cell = seenCell(screen.cell(row, column));
  bytes += cursorMoveBytes(cursor, row, column);
  bytes += colourChangeBytes(pen, cell);
  bytes += glyphBytes(cell.character);
  // At the right margin the cursor waits to wrap: where it is then is not counted on.
  if (column + 1 < kColumns) {
    cursor = CursorPlace{row, column + 1};
  } else {
    // With the place unknown, the next move can only be priced as an absolute one.
    cursor.reset();
  }
}

TrafficBound::Writer TrafficBound::written(const Screen& frame,
                                           std::optional<int> clearedIn) const {
  Writer writer{pen_, cursor_, 0};
  std::optional<SeenCell> cleared;
  if (clearedIn) {
    cleared = SeenCell{true, ' ', 7, *clearedIn, false};
    constexpr std::size_t kClear = 4;  // ESC [ 2 J
    // The clear fills with the pen's background, so the colour has to be set, and paid for, first.
    writer.bytes += colourChangeBytes(writer.pen, *cleared) + kClear;
  }
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const SeenCell cell = seenCell(frame.cell(row, column));
      const bool shows = cleared     ? cell == *cleared
                         : previous_ ? cell == seenCell(previous_->cell(row, column))
                                     : false;
      if (!shows) writer.addCell(frame, row, column);
    }
  }
  writer.bytes += cursorMoveBytes(writer.cursor, frame.cursorRow(), frame.cursorColumn());
  writer.cursor = CursorPlace{frame.cursorRow(), frame.cursorColumn()};
  return writer;
}

void TrafficBound::addFrame(const Screen& frame) {
  ++frames_;
  Writer best = written(frame, std::nullopt);
  for (int colour = 0; clearsInColour_ && colour < 16; ++colour) {
    const Writer cleared = written(frame, colour);
    // On a tie the earlier way stays, so a clear has to be strictly shorter.
    if (cleared.bytes < best.bytes) best = cleared;
  }
  bytes_ += best.bytes;
  pen_ = best.pen;
  cursor_ = best.cursor;
  previous_ = frame;
}

void TrafficBound::addLeftRows(const Screen& screen) {
  int written = 0;
  for (int row = 0; row < screen.cursorRow(); ++row) {
    for (int column = 0; column < kColumns; ++column) {
      // Ends as the number of rows down to the last glyph; coloured blanks below it do not count.
      // With the cursor on row 5 and the last glyph on row 2, 3 rows of cells are priced, but 5
      // line ends.
      if (!seenCell(screen.cell(row, column)).blank) written = row + 1;
    }
  }
  pen_ = Pen{};  // the normal screen: the terminal's own pen
  for (int row = 0; row < screen.cursorRow(); ++row) {
    for (int column = 0; row < written && column < kColumns; ++column) {
      const SeenCell cell = seenCell(screen.cell(row, column));
      bytes_ += colourChangeBytes(pen_, cell) + glyphBytes(cell.character);
    }
    bytes_ += 2;  // CR LF
  }
}

}  // namespace veltrane::bench
