/*
 * Formats numbers into screen text and turns terminal keys into character codes, edited lines and
 * 16-bit numbers. Keys come from the terminal one at a time and are echoed on the screen object,
 * which is passed to each key read. Two leftovers carry over between calls: the scan code of an
 * extended key, and the unread tail of a number line.
 */
#include "console/console.h"

#include <charconv>
#include <cstdlib>

#include "console/keys.h"

namespace veltrane {

namespace {

constexpr std::size_t kMaxNumberCharacters = 255;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void Console::printFormatted(std::string_view format, std::span<const std::int16_t> values) {
  std::array<char, kFormattedSize> text{};
  const std::size_t capacity = kFormattedSize - 1;
  std::size_t length = 0;
  std::size_t nextValue = 0;
  for (std::size_t i = 0; i < format.size() && length < capacity; ++i) {
    // A "%d" with no value left fails this test and is printed as it stands.
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd' &&
        nextValue < values.size()) {
      const auto [end, error] =
          std::to_chars(text.data() + length, text.data() + capacity, values[nextValue++]);
      // A number that does not fit whole is left out, since length moves only on success.
      if (error == std::errc{}) length = static_cast<std::size_t>(end - text.data());
      ++i;
    } else {
      text[length++] = format[i];
    }
  }
  screen_.printText(std::string_view(text.data(), length));
}

std::int16_t Console::readKeyEcho() {
  // The second half of an extended key is handed out before the terminal is asked for another.
  if (pendingScanCode_ >= 0) {
    const int scan = pendingScanCode_;
    pendingScanCode_ = -1;
    return static_cast<std::int16_t>(scan);
  }
  const int k = terminal_.readKey(screen_);
  terminal_.oneKeyTaken();
  if (k == key::kEndOfInput) throw EndOfInput{};
  if (key::isExtended(k)) {
    pendingScanCode_ = key::scanCode(k);
    return 0;
  }
  if (k == key::kCtrlZ) return -1;
  screen_.echo(static_cast<std::uint8_t>(k));
  return static_cast<std::int16_t>(k);
}

std::size_t Console::readLine() {
  std::size_t length = 0;
  const bool interactive = terminal_.interactive();
  while (length < kMaxLine) {
    const int k = terminal_.readKey(screen_);
    if (k == key::kEndOfInput || k == key::kCtrlZ) break;
    // When input is not interactive, Enter falls through to the control-character test below and
    // is skipped, so a line ending in CR LF ends once, at the line feed.
    if (k == key::kLineFeed || (k == key::kEnter && interactive)) {
      screen_.printText("\n");
      break;
    }
    if (k == key::kBackspace) {
      if (length > 0) {
        --length;
        screen_.eraseBack();
      }
      continue;
    }
    if (key::isExtended(k) || (k < ' ' && k != key::kTab)) continue;
    lineBuffer_[length++] = static_cast<char>(k);
    screen_.echo(k == key::kTab ? ' ' : static_cast<std::uint8_t>(k));
  }
  lineBuffer_[length] = '\0';
  lineLength_ = length;
  return length;
}

bool Console::readNumber(std::int16_t& target) {
  std::size_t at = 0;
  // After "12 34" the first call stores 12 and keeps position 3; the next stores 34 without
  // reading a line.
  if (pending_ && !freshLine_) {
    at = pendingAt_;
  } else {
    pending_ = false;
    if (readLine() == 0) return false;
  }
  const std::string_view input(lineBuffer_.data(), lineLength_);
  const auto skipBlanks = [&] {
    while (at < input.size() && isBlank(input[at])) ++at;
  };

  skipBlanks();
  bool negative = false;
  std::size_t taken = 0;
  if (at < input.size() && input[at] == '-') {
    negative = true;
    ++at;
    ++taken;
    skipBlanks();
  }
  bool stored = false;
  std::uint16_t value = 0;
  while (at < input.size() && isDigit(input[at]) && taken < kMaxNumberCharacters) {
    // Digits wrap modulo 65536 rather than being refused: 65535 is stored as -1, and 70000 as
    // 4464.
    value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(input[at] - '0'));
    ++at;
    ++taken;
    stored = true;
  }

  freshLine_ = false;
  pending_ = false;
  if (!stored) return false;  // the rest of a line that holds no number is dropped
  target = static_cast<std::int16_t>(negative ? static_cast<std::uint16_t>(0u - value) : value);
  skipBlanks();
  if (at < input.size()) {
    pending_ = true;
    pendingAt_ = at;
  }
  return true;
}

}  // namespace veltrane
