/*
 * Compiles a terminfo string into a fixed array of steps, then runs those steps on a small integer
 * stack for each cursor move. The constructor marks the object usable only after the whole string
 * has parsed; an early return leaves it unusable, whatever steps were already stored. Expansion
 * only reads the steps and keeps its stack and parameters local, so one object serves any number
 * of moves.
 */
#include "host/terminal/move_format.h"

namespace veltrane {

MoveFormat::MoveFormat(std::string_view format) {
  const auto add = [this](Op op, int value = 0, bool zeroPad = false) {
    if (count_ == kMaxSteps) return false;
    steps_[count_++] = {op, zeroPad, value};
    return true;
  };
  std::size_t at = 0;
  while (at < format.size()) {
    const char c = format[at++];
    if (c != '%') {
      // Through unsigned char, so a byte above 127 is held as a positive value; expand() casts it
      // back.
      if (!add(Op::kLiteral, static_cast<unsigned char>(c))) return;
      continue;
    }
    if (at == format.size()) return;
    char op = format[at++];
    bool zeroPad = false;
    int width = 0;
    // The zero flag must be taken before the width: %02d gives zeroPad and width 2, %2d the width
    // alone.
    if (op == '0') {
      zeroPad = true;
      if (at == format.size()) return;
      op = format[at++];
    }
    if (op >= '1' && op <= '3') {
      width = op - '0';
      if (at == format.size()) return;
      op = format[at++];
    }
    if ((zeroPad || width > 0) && op != 'd') return;
    bool added = false;
    switch (op) {
      case '%':
        added = add(Op::kLiteral, '%');
        break;
      case 'p':
        if (at == format.size() || (format[at] != '1' && format[at] != '2')) return;
        // The digit becomes an index into expand()'s two parameters: %p1 stores 0, %p2 stores 1.
        added = add(Op::kPush, format[at++] - '1');
        break;
      case 'i':
        added = add(Op::kIncrement);
        break;
      case 'd':
        added = add(Op::kDecimal, width, zeroPad);
        break;
      case 'c':
        added = add(Op::kCharacter);
        break;
      case '{': {
        int value = 0;
        std::size_t digits = 0;
        // Six digits keep the value within an int; a seventh is met where the closing brace must
        // be, and the format is refused.
        while (at < format.size() && format[at] >= '0' && format[at] <= '9' && digits < 6) {
          value = value * 10 + (format[at++] - '0');
          ++digits;
        }
        if (digits == 0 || at == format.size() || format[at++] != '}') return;
        added = add(Op::kConstant, value);
        break;
      }
      case '\'':
        // Both the quoted byte and its closing quote must be there. The byte is taken as it is,
        // even a percent sign: %' ' pushes 32.
        if (at + 1 >= format.size() || format[at + 1] != '\'') return;
        added = add(Op::kConstant, static_cast<unsigned char>(format[at]));
        at += 2;
        break;
      case '+':
        added = add(Op::kAdd);
        break;
      case '-':
        added = add(Op::kSubtract);
        break;
      case '*':
        added = add(Op::kMultiply);
        break;
      case '/':
        added = add(Op::kDivide);
        break;
      case 'm':
        added = add(Op::kModulo);
        break;
      default:
        return;  // anything else is left to the terminfo library
    }
    if (!added) return;
  }
  // An empty format gets here too, and expands to no bytes.
  usable_ = true;
}

bool MoveFormat::expand(int first, int second, MoveBytes& out) const {
  // A local copy, since %i changes the values for the pushes after it: %i%p1%d;%p2%d with 4 and 9
  // gives 5;10.
  std::array<int, 2> parameters = {first, second};
  std::array<int, 8> stack{};
  std::size_t depth = 0;
  const auto pop = [&stack, &depth] { return depth == 0 ? 0 : stack[--depth]; };
  const auto push = [&stack, &depth](int value) {
    if (depth < stack.size()) stack[depth++] = value;
  };
  const auto put = [&out](char c) {
    if (out.length == out.bytes.size()) return false;
    out.bytes[out.length++] = c;
    return true;
  };
  // Lets the caller reuse one buffer; after a false return it holds only part of the move.
  out.length = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    const Step& step = steps_[i];
    switch (step.op) {
      case Op::kLiteral:
        if (!put(static_cast<char>(step.value))) return false;
        break;
      case Op::kPush:
        push(parameters[static_cast<std::size_t>(step.value)]);
        break;
      case Op::kConstant:
        push(step.value);
        break;
      case Op::kIncrement:
        ++parameters[0];
        ++parameters[1];
        break;
      case Op::kDecimal: {
        int value = pop();
        const bool negative = value < 0;
        if (negative) value = -value;
        std::array<char, 12> digits{};
        std::size_t count = 0;
        // Digits come out lowest first and are written backwards below. The body runs at least
        // once, so that 0 prints as 0.
        do {
          digits[count++] = static_cast<char>('0' + value % 10);
          value /= 10;
        } while (value > 0 && count < digits.size());
        // The width is a minimum and counts the sign: with %03d, 7 gives 007 and -5 gives -05,
        // while 1234 is written whole.
        std::size_t shown = count + (negative ? 1 : 0);
        if (negative && !put('-')) return false;
        for (; shown < static_cast<std::size_t>(step.value); ++shown) {
          if (!put(step.zeroPad ? '0' : ' ')) return false;
        }
        while (count > 0) {
          if (!put(digits[--count])) return false;
        }
        break;
      }
      case Op::kCharacter:
        if (!put(static_cast<char>(pop()))) return false;
        break;
      case Op::kAdd:
      case Op::kSubtract:
      case Op::kMultiply:
      case Op::kDivide:
      case Op::kModulo: {
        // The operand pushed last is the right one, which matters for all but add and multiply:
        // %p1%{10}%/ with 37 gives 3. A zero divisor yields 0, as dividing by it would be
        // undefined.
        const int right = pop();
        const int left = pop();
        int result = 0;
        if (step.op == Op::kAdd) result = left + right;
        if (step.op == Op::kSubtract) result = left - right;
        if (step.op == Op::kMultiply) result = left * right;
        if (step.op == Op::kDivide) result = right == 0 ? 0 : left / right;
        if (step.op == Op::kModulo) result = right == 0 ? 0 : left % right;
        push(result);
        break;
      }
    }
  }
  return true;
}

}  // namespace veltrane
