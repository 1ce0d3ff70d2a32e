// UTF-8, the encoding of every glyph sent to a terminal or written into a picture.
#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// Appends the UTF-8 bytes of one code point.
inline void appendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

inline std::string utf8(std::u32string_view points) {
  std::string out;
  for (const char32_t point : points) appendUtf8(out, point);
  return out;
}

}  // namespace veltrane
