// One character written N times, made at compile time: a rule of lines, a blank row, a single
// block. For example repeated<46>(kHorizontalLine).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace veltrane {

template <std::size_t N>
struct Repeated {
  std::array<char, N> characters;

  constexpr operator std::string_view() const { return {characters.data(), N}; }
  static constexpr std::size_t size() { return N; }
};

template <std::size_t N>
constexpr Repeated<N> repeated(char character) {
  Repeated<N> made{};
  made.characters.fill(character);
  return made;
}
static_assert(std::string_view(repeated<3>('-')) == "---");

}  // namespace veltrane
