// The cursor moves of the standard ANSI form, written without the terminfo library: at every
// move, tiparm would read the format again.
#pragma once

#include <array>
#include <cstddef>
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
  std::size_t length(int first, int second) const;

 private:
  char final_ = 0;
  bool oneBased_ = false;
  bool twoParameters_ = false;
};

}  // namespace veltrane
