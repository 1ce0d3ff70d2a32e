#include "bench/traffic_bound.h"

#include "console/cp437.h"

namespace veltrane::bench {

namespace {

std::size_t digits(int value) {
  std::size_t count = 1;
  for (; value >= 10; value /= 10) ++count;
  return count;
}

constexpr std::size_t kEscapeBracket = 2;  // ESC [
constexpr std::size_t kFinal = 1;          // H or m

}  // namespace

std::size_t cursorMoveBytes(int row, int column) {
  const int line = row + 1;
  const int place = column + 1;
  std::size_t bytes = kEscapeBracket + kFinal;
  if (place > 1) bytes += 1 + digits(place);  // ; and the column
  if (line > 1) bytes += digits(line);
  return bytes;
}

std::size_t colourChangeBytes(Pen pen, std::uint8_t attribute) {
  const auto foreground = [](std::uint8_t a) { return a & 0x0F; };
  const auto background = [](std::uint8_t a) { return (a >> 4) & 0x07; };
  const auto blinks = [](std::uint8_t a) { return (a & 0x80) != 0; };
  std::size_t parameters = 0;
  std::size_t bytes = 0;
  const auto add = [&](std::size_t length) {
    bytes += length;
    ++parameters;
  };
  if (!pen || foreground(*pen) != foreground(attribute)) add(2);
  if (!pen || background(*pen) != background(attribute)) add(2);
  const bool wasBlinking = pen && blinks(*pen);
  if (blinks(attribute) && !wasBlinking) add(1);
  if (!blinks(attribute) && wasBlinking) add(2);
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

void TrafficBound::addRun(const Screen& screen, int row, int first, int end) {
  bytes_ += cursorMoveBytes(row, first);
  for (int column = first; column < end; ++column) {
    const Cell& cell = screen.cell(row, column);
    if (pen_ != cell.attribute) {
      bytes_ += colourChangeBytes(pen_, cell.attribute);
      pen_ = cell.attribute;
    }
    bytes_ += glyphBytes(cell.character);
  }
}

void TrafficBound::addFrame(const Screen& frame) {
  ++frames_;
  for (int row = 0; row < kRows; ++row) {
    int column = 0;
    while (column < kColumns) {
      const auto changed = [&](int at) {
        return !previous_ || frame.cell(row, at) != previous_->cell(row, at);
      };
      if (!changed(column)) {
        ++column;
        continue;
      }
      int end = column + 1;
      while (end < kColumns && changed(end)) ++end;
      addRun(frame, row, column, end);
      column = end;
    }
  }
  previous_ = frame;
}

void TrafficBound::addLeftRows(const Screen& screen) {
  for (int row = 0; row < screen.cursorRow(); ++row) {
    int end = kColumns;
    while (end > 0 && screen.cell(row, end - 1).character == ' ') --end;
    if (end > 0) addRun(screen, row, 0, end);
  }
}

}  // namespace veltrane::bench
