#include "shell/tests/pictures.h"

namespace veltrane::shell_test {

ReferenceGenerator::ReferenceGenerator(long drawn) {
  for (long i = 0; i < drawn; ++i) next();
}

int ReferenceGenerator::next() {
  state_ = (16807 * state_) % 2'147'483'647;
  const int low = static_cast<int>(state_ & 0xFFFF);
  if (low < 0x8000) return low;
  if (low == 0x8000) return 32767;
  return 0x10000 - low;  // the negation of the negative 16-bit value
}

Picture sparklePicture(std::initializer_list<std::uint8_t> passes, long drawn) {
  Picture picture{};
  ReferenceGenerator generator(drawn);
  for (const std::uint8_t colour : passes) {
    for (int sweep = 0; sweep < 10; ++sweep) {
      for (int column = 0; column < kColumns; ++column) {
        const int row = generator.next() / 1000;
        if (row < kRows && column < kColumns - 1) picture[row][column] = Cell{219, colour};
      }
    }
  }
  return picture;
}

Picture interludePicture(int n, long opening) {
  return sparklePicture(kInterludePasses, opening + (n - 1) * kInterludeNumbers);
}

bool insideMenuPanel(int row, int column) {
  return row >= 5 && row <= 16 && column >= 16 && column <= 61;
}

std::vector<std::string> characterRows(const Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 0; row < kRows; ++row) {
    std::string text;
    for (int column = 0; column < kColumns; ++column) {
      const std::uint8_t character = screen.cell(row, column).character;
      if (character == 219) {
        text += '#';
      } else if (character == 196) {
        text += '-';
      } else if (character >= 32 && character < 127) {
        text += static_cast<char>(character);
      } else {
        text += '?';
      }
    }
    rows.push_back(text);
  }
  return rows;
}

std::vector<std::string> attributeRows(const Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 0; row < kRows; ++row) {
    std::string text;
    for (int column = 0; column < kColumns; ++column) {
      const std::uint8_t attribute = screen.cell(row, column).attribute;
      text += attribute < 16 ? "0123456789abcdef"[attribute] : '!';
    }
    rows.push_back(text);
  }
  return rows;
}

}  // namespace veltrane::shell_test
