/*
 * Converts between pixels and runs of one colour, each run a byte of length less one and a byte of
 * colour.
 */
#include "console/picture.h"

#include <algorithm>

namespace veltrane {

std::vector<std::uint8_t> pictureColours(const Picture& picture) {
  const std::size_t size = static_cast<std::size_t>(picture.width) *
                           static_cast<std::size_t>(std::max(picture.height, 0));
  std::vector<std::uint8_t> colours(size, 0);
  std::size_t at = 0;
  for (std::size_t i = 0; i + 1 < picture.runs.size() && at < size; i += 2) {
    // A stored 255 means 256 pixels; the cut to the space left keeps the fill inside the vector.
    const std::size_t length = std::min<std::size_t>(picture.runs[i] + 1u, size - at);
    std::fill_n(colours.begin() + static_cast<std::ptrdiff_t>(at), length,
                static_cast<std::uint8_t>(picture.runs[i + 1] & 0x0F));
    at += length;
  }
  return colours;
}

std::vector<std::uint8_t> runsOf(std::span<const std::uint8_t> colours) {
  std::vector<std::uint8_t> runs;
  for (std::size_t at = 0; at < colours.size();) {
    std::size_t length = 1;
    // At most 256, so that length less one fits a byte: 300 equal pixels become 255, colour, 43,
    // colour.
    while (length < 256 && at + length < colours.size() && colours[at + length] == colours[at]) {
      ++length;
    }
    runs.push_back(static_cast<std::uint8_t>(length - 1));
    runs.push_back(colours[at]);
    at += length;
  }
  return runs;
}

}  // namespace veltrane
