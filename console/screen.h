// The 80x25 text screen as cells: what the program has drawn, independent of any terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/colours.h"

namespace veltrane {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
// Attribute bytes: foreground in bits 0-3, background in bits 4-6, blink in bit 7; the colours
// are named in console/colours.h.
inline constexpr std::uint8_t kNormalAttribute = attr::kLightGrey;

struct Cell {
  std::uint8_t character = ' ';  // code page 437
  std::uint8_t attribute = kNormalAttribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
 public:
  Screen() { clear(); }

  // Every cell becomes a blank with the normal attribute; the cursor stays where it is.
  void clear();
  // No range check: callers keep the row in 0-24 and the column in 0-79.
  void moveCursor(int row, int column);

  // Writes characters and the attribute. Byte 10 goes to column 0 of the next row.
  void putAttrText(std::string_view text, std::uint8_t attribute);
  // Writes one cell where it says, as putAttrText would there; the cursor stays where it is.
  void putCell(int row, int column, Cell cell) {
    cells_[index(row, column)] = cell;
    continued_[static_cast<std::size_t>(row)] = false;
  }
  // Writes every cell, row by row; the cursor stays where it is.
  void putCells(const std::array<Cell, kRows * kColumns>& cells) {
    cells_ = cells;
    continued_.fill(false);
  }
  // Writes characters only: every cell keeps its attribute. Byte 10 is a carriage return and
  // a line feed; byte 13 goes to column 0 of the same row.
  void printText(std::string_view text);
  // The echo of a key: like printText for one byte, except that 7 (bell) writes nothing and
  // 8 (backspace) moves one column left.
  void echo(std::uint8_t character);
  // Backspace in line input: one column back (to the end of the row above from column 0) and
  // a blank there, the attribute kept.
  void eraseBack();

  void setCursorVisible(bool visible) { cursorVisible_ = visible; }
  // Marks the row as going on with the text of the row above it: one message wrapped at words
  // over several rows, which the screen in words says as one line. A write to the row, or a
  // clear, takes the mark off again.
  void markContinued(int row) { continued_[static_cast<std::size_t>(row)] = true; }
  bool continued(int row) const { return continued_[static_cast<std::size_t>(row)]; }

  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  const std::array<Cell, kRows * kColumns>& cells() const { return cells_; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }

  friend bool operator==(const Screen&, const Screen&) = default;

 private:
  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>(row * kColumns + column);
  }
  // Stores one character at the cursor (and the attribute when one is given), then advances
  // with the wrap at column 79 and the scroll after (24, 79).
  void writeCell(std::uint8_t character, int attribute);
  void lineFeed();
  void scrollUp();

  std::array<Cell, kRows * kColumns> cells_{};
  std::array<bool, kRows> continued_{};
  int row_ = 0;
  int column_ = 0;
  bool cursorVisible_ = true;
};

}  // namespace veltrane
