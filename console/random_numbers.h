// The program's random numbers: the minimal standard generator, the same sequence on every run.
#pragma once

#include <cstdint>
#include <limits>

namespace veltrane {

class RandomNumbers {
 public:
  // The next number, in 0-32767.
  constexpr std::int16_t next() {
    state_ = times(state_, kMultiplier);
    const auto low = static_cast<std::int16_t>(static_cast<std::uint16_t>(state_ & 0xFFFF));
    // Low bits 0x8000 are -32768, whose negation does not fit: that one value gives 32767.
    if (low == std::numeric_limits<std::int16_t>::min()) return 32767;
    return static_cast<std::int16_t>(low < 0 ? -low : low);
  }
  // As if that many numbers had been drawn: the multiplier to that power, by squaring.
  constexpr void skip(std::uint64_t count) {
    std::uint32_t power = kMultiplier;
    for (; count > 0; count >>= 1) {
      if ((count & 1) != 0) state_ = times(state_, power);
      power = times(power, power);
    }
  }
  friend constexpr bool operator==(const RandomNumbers&, const RandomNumbers&) = default;

 private:
  static constexpr std::uint32_t kSeed = 7'613'941;
  static constexpr std::uint64_t kModulus = 2'147'483'647;  // 2^31 - 1
  static constexpr std::uint32_t kMultiplier = 16'807;

  // The product modulo 2^31 - 1, where 2^31 is 1: its high bits added to its low 31 bits, and
  // the modulus taken off where that reaches it; shorter than a division at every number.
  static constexpr std::uint32_t times(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t product = static_cast<std::uint64_t>(a) * b;
    std::uint64_t reduced = (product & kModulus) + (product >> 31);
    if (reduced >= kModulus) reduced -= kModulus;
    return static_cast<std::uint32_t>(reduced);
  }

  std::uint32_t state_ = kSeed;
};

}  // namespace veltrane
