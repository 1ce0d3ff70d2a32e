/*
 * Keeps a text screen's cells and cursor as text is written. putAttrText, printText and echo each
 * handle their own control codes and pass other characters to writeCell, which wraps after the
 * last column through lineFeed, which in turn scrolls at the last row. The cells are indexed by
 * the position moveCursor sets, so it must lie on the screen.
 */
#include "console/screen.h"

#include <algorithm>

namespace veltrane {

namespace {
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
// Outside 0-255, so no attribute equals it; writeCell then keeps the cell's own.
constexpr int kCharacterOnly = -1;
}  // namespace

void Screen::clear() {
  cells_.fill(Cell{});
  continued_.fill(false);
}

void Screen::moveCursor(int row, int column) {
  row_ = row;
  column_ = column;
}

void Screen::putAttrText(std::string_view text, std::uint8_t attribute) {
  for (char byte : text) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (code == kLineFeed) {
      column_ = 0;
      lineFeed();
    } else {
      writeCell(code, attribute);
    }
  }
}

void Screen::printText(std::string_view text) {
  for (char byte : text) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (code == kLineFeed) {
      column_ = 0;
      lineFeed();
    } else if (code == kCarriageReturn) {
      column_ = 0;
    } else {
      writeCell(code, kCharacterOnly);
    }
  }
}

void Screen::echo(std::uint8_t character) {
  switch (character) {
    case 7:
      return;
    case 8:
      if (column_ > 0) --column_;
      return;
    case kLineFeed:
      // Keeps the column, unlike a line feed in printText, except on the last row, where scrollUp
      // sets it to 0.
      lineFeed();
      return;
    case kCarriageReturn:
      column_ = 0;
      return;
    default:
      writeCell(character, kCharacterOnly);
  }
}

void Screen::eraseBack() {
  if (column_ > 0) {
    --column_;
  } else if (row_ > 0) {
    --row_;
    column_ = kColumns - 1;
  } else {
    return;
  }
  // Only the character goes; the cell keeps its attribute.
  cells_[index(row_, column_)].character = ' ';
}

void Screen::writeCell(std::uint8_t character, int attribute) {
  Cell& cell = cells_[index(row_, column_)];
  cell.character = character;
  continued_[static_cast<std::size_t>(row_)] = false;
  if (attribute != kCharacterOnly) cell.attribute = static_cast<std::uint8_t>(attribute);
  if (column_ < kColumns - 1) {
    ++column_;
  } else {
    column_ = 0;
    lineFeed();
  }
}

void Screen::lineFeed() {
  if (row_ < kRows - 1) {
    ++row_;
  } else {
    scrollUp();
  }
}

void Screen::scrollUp() {
  // The blank row takes its attribute from the old bottom row's first cell.
  const std::uint8_t fill = cells_[index(kRows - 1, 0)].attribute;
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', fill});
  std::copy(continued_.begin() + 1, continued_.end(), continued_.begin());
  continued_.back() = false;
  row_ = kRows - 1;
  column_ = 0;
}

}  // namespace veltrane
