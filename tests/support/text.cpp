/*
 * Reads text back as single characters: UTF-8 decoded by lead byte and continuation bytes, and
 * screen cells copied one by one into a string, which the row reader then trims.
 */
#include "tests/support/text.h"

namespace veltrane::test_support {

std::u32string decodeUtf8(std::string_view text) {
  std::u32string points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload: E2 96 84 gives 2, then 0x96, then 0x2584.
    char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    points += point;
    i += length;
  }
  return points;
}

std::string cellsText(const Screen& screen, int row, int column, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    text += static_cast<char>(screen.cell(row, column + i).character);
  }
  return text;
}

std::string rowText(const Screen& screen, int row) {
  std::string text = cellsText(screen, row, 0, kColumns);
  // A blank row finds npos, and npos + 1 wraps to 0, giving an empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace veltrane::test_support
