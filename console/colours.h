// The PC's attribute colours: one table of names for the numbers an attribute byte holds.
#pragma once

#include <cstdint>

namespace veltrane::attr {

// Foreground colours, bits 0-3 of an attribute byte; 0-7 are also the background colours.
inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kBlue = 1;
inline constexpr std::uint8_t kGreen = 2;
inline constexpr std::uint8_t kCyan = 3;
inline constexpr std::uint8_t kRed = 4;
inline constexpr std::uint8_t kMagenta = 5;
inline constexpr std::uint8_t kBrown = 6;
inline constexpr std::uint8_t kLightGrey = 7;
inline constexpr std::uint8_t kDarkGrey = 8;
inline constexpr std::uint8_t kLightBlue = 9;
inline constexpr std::uint8_t kLightGreen = 10;
inline constexpr std::uint8_t kLightCyan = 11;
inline constexpr std::uint8_t kLightRed = 12;
inline constexpr std::uint8_t kLightMagenta = 13;
inline constexpr std::uint8_t kYellow = 14;
inline constexpr std::uint8_t kWhite = 15;

// The background colour goes in bits 4-6, blinking in bit 7.
constexpr std::uint8_t onBackground(std::uint8_t foreground, std::uint8_t background) {
  return static_cast<std::uint8_t>(foreground | background << 4);
}
constexpr std::uint8_t blinking(std::uint8_t attribute) {
  return static_cast<std::uint8_t>(attribute | 0x80);
}

inline constexpr std::uint8_t kBlinkingRed = blinking(kRed);  // 132

}  // namespace veltrane::attr
