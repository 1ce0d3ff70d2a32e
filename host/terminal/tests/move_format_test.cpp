// The prepared cursor moves give, byte for byte, what the terminfo library gives, for the moves
// of real terminal types and for every operator they may use; what they cannot do they refuse.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

#include "host/terminal/move_format.h"

namespace veltrane {
namespace {

// A fatal assertion returns only from this helper, so the caller still goes on to its next format,
// and one bad format gives one failure instead of thousands.
void expectSameAsLibrary(const std::string& format, const std::string& what) {
  const MoveFormat move(format);
  ASSERT_TRUE(move.usable()) << what;
  MoveBytes bytes;
  for (int first = 0; first < 60; ++first) {
    for (int second = 0; second < 140; ++second) {
      ASSERT_TRUE(move.expand(first, second, bytes)) << what;
      // The result lies in a buffer the library reuses, so it is compared before the next call.
      const char* expected = tiparm(format.c_str(), first, second);
      ASSERT_NE(expected, nullptr) << what;
      ASSERT_EQ(bytes.view(), std::string_view(expected))
          << what << " at " << first << ", " << second;
    }
  }
}

TEST(MoveFormatTest, RealTerminalsMovesAsTheLibraryExpandsThem) {
  int checked = 0;
  for (const char* type : {"xterm-256color", "xterm", "linux", "vt100", "vt220", "vt52", "screen",
                           "tmux-256color", "ansi", "rxvt", "cons25", "adm3a"}) {
    int status = 0;
    // With a status pointer, setupterm returns an error for an unknown type; with a null one it
    // would end the test program.
    if (setupterm(type, -1, &status) != OK) continue;  // not installed here
    for (const char* name : {"cup", "hpa", "cuf"}) {
      const char* format = tigetstr(name);
      // Null means the type lacks the string, and -1 that the name is no string capability.
      if (format == nullptr || format == reinterpret_cast<const char*>(-1)) continue;
      expectSameAsLibrary(format, std::string(type) + " " + name);
      ++checked;
    }
    // This frees what the tigetstr pointers point into, so it comes after the last name.
    del_curterm(cur_term);
  }
  EXPECT_GE(checked, 10) << "too few terminal types installed to tell";
}

TEST(MoveFormatTest, EveryOperatorOfAMoveAsTheLibraryExpandsIt) {
  struct Case {
    const char* what;
    const char* format;
  };
  // In the arithmetic case, first 1 and second 9 give the character 33, '!', then 9 * 10 - 3 = 87,
  // 87 / 7 = 12 and 12 % 5 = 2.
  const Case cases[] = {
      {"one-based decimal", "\x1b[%i%p1%d;%p2%dH"},
      {"characters with an offset", "\x1bY%p1%' '%+%c%p2%' '%+%c"},
      {"constants and arithmetic", "\x1b=%p1%{32}%+%c%p2%{10}%*%{3}%-%{7}%/%{5}%m%d"},
      {"zero-padded and widened decimals", "\x1b&a%p1%02dy%p2%03dC%p1%2d%p2%3d"},
      {"a literal percent", "%p1%d%%"},
      {"parameters in reverse order", "\x1b[%i%p2%d;%p1%dH"},
  };
  for (const Case& c : cases) expectSameAsLibrary(c.format, c.what);
}

TEST(MoveFormatTest, WhatItCannotExpandItRefuses) {
  // The last three are a hexadecimal output, a bare percent at the end and an unclosed constant.
  for (const char* format : {"\x1b[%?%p1%{8}%<%t3%p1%d%e38;5;%p1%d%;m",  // a condition
                             "\x1b]%p1%s\x07",                           // a string parameter
                             "%p3%d",                                    // a third parameter
                             "%p1%x", "\x1b[%p1%", "%{12"}) {
    EXPECT_FALSE(MoveFormat(format).usable()) << format;
  }
}

}  // namespace
}  // namespace veltrane
