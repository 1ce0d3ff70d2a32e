#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "console/keys.h"
#include "fuzz/fuzz_checks.h"

namespace veltrane::fuzz {

namespace {

constexpr std::size_t kQueueSize = 64;  // what the decoder holds before it drops keys
constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kChunkLength = 0x7F;
constexpr std::uint8_t kDelayAfterChunk = 0x80;

// The scan codes the keyboard of the program knows.
bool knownScanCode(int scan) {
  constexpr int kScans[] = {key::kCtrlAt, key::kShiftTab, key::kHome, key::kUp,   key::kPageUp,
                            key::kLeft,   key::kRight,    key::kEnd,  key::kDown, key::kPageDown,
                            key::kInsert, key::kDelete,   key::kF11,  key::kF12};
  if (scan >= key::kF1 && scan < key::kF1 + 10) return true;
  return std::find(std::begin(kScans), std::end(kScans), scan) != std::end(kScans);
}

// A character 1-255, or an extended key with a known scan code. A plain 0 would read as the
// first half of an extended key.
bool validKey(int k) {
  if (k >= 1 && k <= 255) return true;
  return (k & ~0xFF) == key::kExtended && knownScanCode(key::scanCode(k));
}

// The key of an ASCII byte other than Escape that arrives outside a sequence.
int plainKey(std::uint8_t byte) {
  if (byte == 0) return key::extended(key::kCtrlAt);
  if (byte == 0x7F) return key::kBackspace;
  return byte;
}

std::vector<int> drain(KeyDecoder& decoder) {
  std::vector<int> keys;
  while (decoder.hasKey()) keys.push_back(decoder.nextKey());
  return keys;
}

std::string describe(const std::vector<int>& keys) {
  std::string text = "[";
  for (int k : keys) text += (text.size() > 1 ? " " : "") + std::to_string(k);
  return text + "]";
}

// The decoder whose keys are taken after every call: its queue never fills.
class EagerReader {
 public:
  explicit EagerReader(bool utf8) : decoder_(utf8) {}

  Finding feed(std::uint8_t byte) {
    const bool plain = !decoder_.waiting();
    decoder_.feed(byte);
    const std::vector<int> keys = take();
    if (byte == kEscape) {
      if (!decoder_.waiting()) return "an Escape left the decoder not waiting for more";
      afterLoneEscape_ = true;
      return checkAll(keys);
    }
    afterLoneEscape_ = false;
    if (plain && byte < 0x80) {
      if (keys != std::vector<int>{plainKey(byte)}) {
        return "byte " + std::to_string(byte) + " gave " + describe(keys);
      }
    }
    return checkAll(keys);
  }

  Finding delayPassed() {
    const bool loneEscape = afterLoneEscape_;
    afterLoneEscape_ = false;
    decoder_.escapeDelayPassed();
    const std::vector<int> keys = take();
    if (loneEscape && keys != std::vector<int>{key::kEscape}) {
      return "a lone Escape gave " + describe(keys) + " after the delay";
    }
    if (loneEscape && decoder_.waiting()) return "a lone Escape still waits after the delay";
    return checkAll(keys);
  }

  // The keys of the chunk so far, and a fresh start for the next one.
  std::vector<int> endChunk() { return std::exchange(chunkKeys_, {}); }

 private:
  std::vector<int> take() {
    std::vector<int> keys = drain(decoder_);
    chunkKeys_.insert(chunkKeys_.end(), keys.begin(), keys.end());
    return keys;
  }
  static Finding checkAll(const std::vector<int>& keys) {
    for (int k : keys) {
      if (!validKey(k)) return "the decoder gave the key " + std::to_string(k);
    }
    return std::nullopt;
  }

  KeyDecoder decoder_;
  std::vector<int> chunkKeys_;
  bool afterLoneEscape_ = false;
};

}  // namespace

Finding checkKeyDecoder(std::span<const std::uint8_t> input) {
  if (input.empty()) return std::nullopt;
  const bool utf8 = (input[0] & 1) != 0;
  EagerReader eager(utf8);
  KeyDecoder lazy(utf8);
  std::size_t at = 1;
  while (at < input.size()) {
    const std::uint8_t header = input[at++];
    const std::size_t end = std::min(input.size(), at + (header & kChunkLength));
    for (; at < end; ++at) {
      lazy.feed(input[at]);
      if (Finding finding = eager.feed(input[at])) return finding;
    }
    if ((header & kDelayAfterChunk) != 0) {
      lazy.escapeDelayPassed();
      if (Finding finding = eager.delayPassed()) return finding;
    }
    // Keys beyond a full queue are dropped, the first ones kept; none is lost below that.
    std::vector<int> expected = eager.endChunk();
    if (expected.size() > kQueueSize) expected.resize(kQueueSize);
    const std::vector<int> taken = drain(lazy);
    if (taken != expected) {
      return "keys taken after the chunk were " + describe(taken) + ", not " + describe(expected);
    }
  }
  return std::nullopt;
}

}  // namespace veltrane::fuzz
