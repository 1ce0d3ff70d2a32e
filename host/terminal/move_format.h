// A terminfo string with numeric parameters taken apart once, so that expanding it at every
// cursor move costs a few steps rather than a run of tparm.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veltrane {

// The bytes of one expanded move, kept on the stack.
struct MoveBytes {
  std::array<char, 48> bytes{};
  std::size_t length = 0;
  std::string_view view() const { return {bytes.data(), length}; }
};

class MoveFormat {
 public:
  // Takes format apart. Only what cursor moves use is understood: %p1 %p2, %i, %d with an
  // optional zero flag and width up to 3, %c, %{n}, %'c', %+ %- %* %/ %m, %%, and literal
  // bytes. Anything else (conditions, strings, more parameters), or a format longer than the
  // steps it may hold, makes it unusable: then expand() is never to be called, and the caller
  // falls back to the terminfo library.
  explicit MoveFormat(std::string_view format);
  MoveFormat() = default;

  bool usable() const { return usable_; }
  // The format with the parameters; false when the result would not fit.
  bool expand(int first, int second, MoveBytes& out) const;

 private:
  enum class Op : std::uint8_t {
    kLiteral,   // the byte in value
    kPush,      // parameter number value
    kConstant,  // value
    kIncrement,
    kDecimal,  // width in value, zero padding in flag
    kCharacter,
    kAdd,
    kSubtract,
    kMultiply,
    kDivide,
    kModulo,
  };
  struct Step {
    Op op;
    bool zeroPad;
    int value;
  };
  static constexpr std::size_t kMaxSteps = 48;
  std::array<Step, kMaxSteps> steps_{};
  std::size_t count_ = 0;
  bool usable_ = false;
};

}  // namespace veltrane
