#include "host/terminal/ansi_move.h"

#include <charconv>

namespace veltrane {

AnsiMove::AnsiMove(std::string_view format) {
  const auto take = [&format](std::string_view part) {
    if (!format.starts_with(part)) return false;
    format.remove_prefix(part.size());
    return true;
  };
  if (!take("\x1b[")) return;
  const bool oneBased = take("%i");
  if (!take("%p1%d")) return;
  const bool twoParameters = take(";%p2%d");
  if (format.size() != 1 || format[0] < '@' || format[0] > '~') return;
  final_ = format[0];
  oneBased_ = oneBased;
  twoParameters_ = twoParameters;
}

namespace {

std::size_t decimalDigits(int number) {
  std::size_t digits = number < 0 ? 2 : 1;
  for (unsigned left = number < 0 ? 0u - static_cast<unsigned>(number)
                                  : static_cast<unsigned>(number);
       left >= 10; left /= 10) {
    ++digits;
  }
  return digits;
}

}  // namespace

std::size_t AnsiMove::length(int first, int second) const {
  const int offset = oneBased_ ? 1 : 0;
  return 3 + decimalDigits(first + offset) +
         (twoParameters_ ? 1 + decimalDigits(second + offset) : 0);
}

void AnsiMove::write(int first, int second, MoveBytes& out) const {
  char* at = out.bytes.data();
  char* const end = at + out.bytes.size();  // room for two numbers of any size and three bytes
  *at++ = '\x1b';
  *at++ = '[';
  at = std::to_chars(at, end, first + (oneBased_ ? 1 : 0)).ptr;
  if (twoParameters_) {
    *at++ = ';';
    at = std::to_chars(at, end, second + (oneBased_ ? 1 : 0)).ptr;
  }
  *at++ = final_;
  out.length = static_cast<std::size_t>(at - out.bytes.data());
}

}  // namespace veltrane
