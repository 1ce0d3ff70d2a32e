// The cursor moves of the standard ANSI form, written without the terminfo library: at every
// move, tiparm would read the format again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltrane {

// The bytes of one move, kept on the stack.
struct MoveBytes {
  std::array<char, 48> bytes{};
  std::size_t length = 0;
  std::string_view view() const { return {bytes.data(), length}; }
};

// A move of the form ESC [, the first parameter in decimal (one more where the format says %i),
// for a move of two parameters a ';' and the second, and one final byte: cup "ESC [ %i%p1%d ;
// %p2%d H", hpa "ESC [ %i%p1%d G", cuf "ESC [ %p1%d C". A format of any other form is not
// usable, and the caller leaves it to the terminfo library.
class AnsiMove {
 public:
  explicit AnsiMove(std::string_view format);
  AnsiMove() = default;

  bool usable() const { return final_ != 0; }
  // The move with the parameters.
  void write(int first, int second, MoveBytes& out) const;
  // How many bytes write gives for them.
  std::size_t length(int first, int second) const {
    const int offset = oneBased_ ? 1 : 0;
    return 3 + decimalDigits(first + offset) +
           (twoParameters_ ? 1 + decimalDigits(second + offset) : 0);
  }

 private:
  static std::size_t decimalDigits(int number) {
    std::size_t digits = number < 0 ? 2 : 1;
    for (unsigned left = number < 0 ? 0u - static_cast<unsigned>(number)
                                    : static_cast<unsigned>(number);
         left >= 10; left /= 10) {
      ++digits;
    }
    return digits;
  }

  char final_ = 0;
  bool oneBased_ = false;
  bool twoParameters_ = false;
};

// A colour setting of one of the standard forms that terminals' entries give setaf, setab, setf
// and setb (the eight colours, xterm's 16 and 256, rxvt-unicode's 256, the PC's order of the
// eight), written without the terminfo library, which would read the format again at each
// colour. A format of any other form is not usable, and the caller leaves it to the library.
class AnsiColour {
 public:
  explicit AnsiColour(std::string_view format);

  bool usable() const { return form_ != Form::kNone; }
  // What the terminfo library makes of the format for the colour, 0 or more.
  std::string expand(int colour) const;

 private:
  enum class Form : std::uint8_t {
    kNone,
    kEight,
    kSixteen,
    kTwoHundredFiftySix,
    kIndexed,
    kPcOrder
  };
  Form form_ = Form::kNone;
  bool background_ = false;
};

}  // namespace veltrane
