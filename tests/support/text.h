// Reading text back: UTF-8 into code points, and the characters of an in-memory screen.
#pragma once

#include <string>
#include <string_view>

#include "console/screen.h"

namespace veltrane::test_support {

// The code points of a UTF-8 text; the tests only ever pass well-formed text.
std::u32string decodeUtf8(std::string_view text);

// The characters of a row as code page 437 bytes, trailing blanks removed.
std::string rowText(const Screen& screen, int row);
// The characters of length cells of a row from a column on, blanks kept.
std::string cellsText(const Screen& screen, int row, int column, int length);

}  // namespace veltrane::test_support
