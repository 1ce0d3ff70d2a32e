// Keys as a PC keyboard delivers them, decoded from the bytes a terminal sends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace veltrane {

// What a terminal hands the console for one key press: a character code 0-255, or
// kExtended plus the scan code for a key without a character (function and cursor keys).
namespace key {
inline constexpr int kExtended = 0x100;
inline constexpr int kEndOfInput = -2;

inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kLineFeed = 10;
inline constexpr int kEnter = 13;
inline constexpr int kCtrlZ = 26;
inline constexpr int kEscape = 27;

// Scan codes.
inline constexpr int kF1 = 59;  // F1-F10 are 59-68
inline constexpr int kF11 = 133;
inline constexpr int kF12 = 134;
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPageUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPageDown = 81;
inline constexpr int kInsert = 82;
inline constexpr int kDelete = 83;
inline constexpr int kShiftTab = 15;
inline constexpr int kCtrlAt = 3;

constexpr int extended(int scan) { return kExtended | scan; }
constexpr bool isExtended(int k) { return k >= kExtended; }
constexpr int scanCode(int k) { return k & 0xFF; }
}  // namespace key

// Turns the bytes of a terminal into keys: escape sequences of both keypad modes, UTF-8 (or
// Latin-1 outside a UTF-8 locale) into code page 437, DEL into Backspace. It keeps no time:
// the caller says when the escape delay has run out.
class KeyDecoder {
 public:
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  void feed(std::uint8_t byte);
  // The escape delay ran out: a lone Escape becomes the key 27, and the bytes of an
  // unfinished sequence become keys of their own.
  void escapeDelayPassed();
  // An escape sequence or a UTF-8 character has begun and waits for more bytes.
  bool waiting() const { return sequenceLength_ > 0 || utf8Remaining_ > 0; }

  bool hasKey() const { return queued_ > 0; }
  int nextKey();  // precondition: hasKey()

 private:
  void feedPlain(std::uint8_t byte);
  void feedUtf8(std::uint8_t byte);
  void feedSequence(std::uint8_t byte);
  void finishSequence();
  void push(int key);

  static constexpr std::size_t kMaxSequence = 24;
  static constexpr std::size_t kQueueSize = 64;

  bool utf8_;
  std::array<std::uint8_t, kMaxSequence> sequence_{};
  std::size_t sequenceLength_ = 0;
  char32_t utf8Point_ = 0;
  int utf8Remaining_ = 0;
  std::array<int, kQueueSize> queue_{};
  std::size_t head_ = 0;
  std::size_t queued_ = 0;
};

}  // namespace veltrane
