// Rules: one character written N times, made at compile time, e.g. rule<46>(kHorizontalLine).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace veltrane {

// The code page 437 characters that rules are drawn with.
inline constexpr char kHorizontalLine = '\xc4';
inline constexpr char kFullBlock = '\xdb';

template <std::size_t N>
struct Rule {
  std::array<char, N> characters;

  constexpr operator std::string_view() const { return {characters.data(), N}; }
  static constexpr std::size_t size() { return N; }
};

template <std::size_t N>
constexpr Rule<N> rule(char character) {
  Rule<N> made{};
  made.characters.fill(character);
  return made;
}
static_assert(std::string_view(rule<3>('-')) == "---");

}  // namespace veltrane
