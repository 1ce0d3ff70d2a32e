/*
 * Turns a terminal's bytes into keys through a small state machine. Each byte goes to an open
 * escape sequence first, then to an open UTF-8 character, and otherwise stands for itself. A
 * completed sequence is looked up in the tables, and one that matches nothing yields no key.
 * Finished keys wait in a fixed ring until the caller takes them. An Escape cannot be told from
 * the start of a sequence by its byte alone, so it stays pending until another byte or the
 * caller's timeout settles it.
 */
#include "console/keys.h"

#include <string_view>

#include "console/cp437.h"

namespace veltrane {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr int kNoKey = -1;

// Sequences that end in a letter, after ESC [ or ESC O (modifier parameters ignored).
struct FinalKey {
  char final;
  int key;
};
constexpr FinalKey kLetterKeys[] = {
    {'A', key::extended(key::kUp)},       {'B', key::extended(key::kDown)},
    {'C', key::extended(key::kRight)},    {'D', key::extended(key::kLeft)},
    {'H', key::extended(key::kHome)},     {'F', key::extended(key::kEnd)},
    {'P', key::extended(key::kF1)},       {'Q', key::extended(key::kF1 + 1)},
    {'R', key::extended(key::kF1 + 2)},   {'S', key::extended(key::kF1 + 3)},
    {'Z', key::extended(key::kShiftTab)},
};

// The keypad in application mode, ESC O and a letter.
constexpr std::string_view kKeypadFinals = "jklmnopqrstuvwxyXM";
// Paired by position with kKeypadFinals, so both strings must keep the same length and order: 'p'
// is at index 6 there and gives '0' here.
constexpr std::string_view kKeypadKeys = "*+,-./0123456789=\r";

// ESC [ number ~
struct NumberKey {
  int number;
  int key;
};
constexpr NumberKey kTildeKeys[] = {
    {1, key::extended(key::kHome)},    {2, key::extended(key::kInsert)},
    {3, key::extended(key::kDelete)},  {4, key::extended(key::kEnd)},
    {5, key::extended(key::kPageUp)},  {6, key::extended(key::kPageDown)},
    {7, key::extended(key::kHome)},    {8, key::extended(key::kEnd)},
    {11, key::extended(key::kF1)},     {12, key::extended(key::kF1 + 1)},
    {13, key::extended(key::kF1 + 2)}, {14, key::extended(key::kF1 + 3)},
    {15, key::extended(key::kF1 + 4)}, {17, key::extended(key::kF1 + 5)},
    {18, key::extended(key::kF1 + 6)}, {19, key::extended(key::kF1 + 7)},
    {20, key::extended(key::kF1 + 8)}, {21, key::extended(key::kF1 + 9)},
    {23, key::extended(key::kF11)},    {24, key::extended(key::kF12)},
};

int letterKey(char final) {
  for (const FinalKey& entry : kLetterKeys) {
    if (entry.final == final) return entry.key;
  }
  return kNoKey;
}

int tildeKey(int number) {
  for (const NumberKey& entry : kTildeKeys) {
    if (entry.number == number) return entry.key;
  }
  return kNoKey;
}

// Digits and ';' lie below 0x40, so parameters never end a sequence.
bool isFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

void KeyDecoder::feed(std::uint8_t byte) {
  if (sequenceLength_ > 0) {
    feedSequence(byte);
  } else if (utf8Remaining_ > 0) {
    feedUtf8(byte);
  } else {
    feedPlain(byte);
  }
}

void KeyDecoder::feedPlain(std::uint8_t byte) {
  if (byte == kEsc) {
    sequence_[0] = byte;
    sequenceLength_ = 1;
  } else if (byte == 0x7F) {
    push(key::kBackspace);
  } else if (byte == 0) {
    push(key::extended(key::kCtrlAt));
  } else if (byte < 0x80) {
    push(byte);
  } else if (!utf8_) {
    // A Latin-1 byte has the same number as its Unicode character, so it can be looked up
    // directly.
    const int code = unicodeToCp437(byte);
    if (code >= 0) push(code);
  } else {
    feedUtf8(byte);
  }
}

void KeyDecoder::feedUtf8(std::uint8_t byte) {
  if (utf8Remaining_ == 0) {
    if ((byte & 0xE0) == 0xC0) {
      utf8Point_ = byte & 0x1F;
      utf8Remaining_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      utf8Point_ = byte & 0x0F;
      utf8Remaining_ = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      utf8Point_ = byte & 0x07;
      utf8Remaining_ = 3;
    }
    return;  // a stray continuation byte or an invalid lead byte is dropped
  }
  if ((byte & 0xC0) != 0x80) {  // the character broke off: start again with this byte
    // Cleared first, so that feedPlain can start a new character with this byte instead of coming
    // back here.
    utf8Remaining_ = 0;
    feedPlain(byte);
    return;
  }
  utf8Point_ = (utf8Point_ << 6) | (byte & 0x3F);
  // For example, C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9. The lower limit drops ASCII spelled
  // in two bytes, so C0 9B does not become an Escape.
  if (--utf8Remaining_ == 0 && utf8Point_ >= 0x80) {
    const int code = unicodeToCp437(utf8Point_);
    if (code >= 0) push(code);
  }
}

void KeyDecoder::feedSequence(std::uint8_t byte) {
  if (byte == kEsc) {  // a second Escape: the first stood alone
    escapeDelayPassed();
    feedPlain(byte);
    return;
  }
  if (sequenceLength_ == kMaxSequence) {  // too long to be a key: drop it
    sequenceLength_ = 0;
    return;
  }
  sequence_[sequenceLength_++] = byte;
  const std::uint8_t introducer = sequence_[1];
  if (sequenceLength_ == 2) {
    if (introducer != '[' && introducer != 'O') {  // Alt and a key: Escape, then the key
      sequenceLength_ = 0;
      push(key::kEscape);
      feedPlain(byte);
    }
    return;
  }
  if (introducer == 'O') {
    finishSequence();
  } else if (sequenceLength_ == 3 && byte == '[') {
    // '[' is itself in the final byte range, so without this case the sequence would end one byte
    // early.
    return;  // the Linux console's ESC [ [ A to E for F1 to F5
  } else if (sequence_[2] == '[' ? sequenceLength_ == 4 : isFinalByte(byte)) {
    finishSequence();
  }
}

void KeyDecoder::finishSequence() {
  const std::size_t length = sequenceLength_;
  sequenceLength_ = 0;
  const char final = static_cast<char>(sequence_[length - 1]);
  if (sequence_[1] == 'O') {
    if (const auto at = kKeypadFinals.find(final); at != std::string_view::npos) {
      push(static_cast<std::uint8_t>(kKeypadKeys[at]));
    } else if (const int k = letterKey(final); k != kNoKey) {
      push(k);
    }
    return;
  }
  if (sequence_[2] == '[') {
    if (final >= 'A' && final <= 'E') push(key::extended(key::kF1 + (final - 'A')));
    return;
  }
  if (final == '~') {
    int number = 0;
    for (std::size_t i = 2; i < length - 1 && sequence_[i] >= '0' && sequence_[i] <= '9'; ++i) {
      // Reading stops at the first non-digit, so ESC [ 3 ; 5 ~ gives 3, plain Delete. The cap
      // keeps a long run of digits from overflowing: number never passes 9999.
      if (number < 1000) number = number * 10 + (sequence_[i] - '0');  // no key is that long
    }
    if (const int k = tildeKey(number); k != kNoKey) push(k);
    return;
  }
  if (const int k = letterKey(final); k != kNoKey) push(k);
}

void KeyDecoder::escapeDelayPassed() {
  utf8Remaining_ = 0;
  if (sequenceLength_ == 0) return;
  const std::size_t length = sequenceLength_;
  sequenceLength_ = 0;
  push(key::kEscape);
  // The stored bytes after the first hold no Escape, because feedSequence intercepts it, so this
  // loop cannot start a sequence that overwrites the bytes it is reading.
  for (std::size_t i = 1; i < length; ++i) feedPlain(sequence_[i]);
}

void KeyDecoder::push(int k) {
  if (queued_ == kQueueSize) return;  // typed far ahead of the program: drop
  // The slot wraps round: with head_ 60 and 10 keys queued, the new key goes to 70 % 64 = 6.
  queue_[(head_ + queued_) % kQueueSize] = k;
  ++queued_;
}

int KeyDecoder::nextKey() {
  const int k = queue_[head_];
  head_ = (head_ + 1) % kQueueSize;
  // On an empty queue this unsigned count would wrap, and hasKey() would then report keys that do
  // not exist.
  --queued_;
  return k;
}

}  // namespace veltrane
