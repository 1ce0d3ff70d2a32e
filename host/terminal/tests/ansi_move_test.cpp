// The moves written directly give, byte for byte, what the terminfo library gives, for the moves
// of real terminal types; a move of any other form is left to the library.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

#include "host/terminal/ansi_move.h"

namespace veltrane {
namespace {

void expectSameAsLibrary(const std::string& format, const std::string& what) {
  const AnsiMove move(format);
  ASSERT_TRUE(move.usable()) << what;
  MoveBytes bytes;
  for (int first = 0; first < 60; ++first) {
    for (int second = 0; second < 140; ++second) {
      move.write(first, second, bytes);
      const char* expected = tiparm(format.c_str(), first, second);
      ASSERT_NE(expected, nullptr) << what;
      ASSERT_EQ(bytes.view(), std::string_view(expected))
          << what << " at " << first << ", " << second;
    }
  }
}

// Every move of the ANSI form that a real terminal type has; the others (vt52's, adm3a's) are
// the library's.
TEST(AnsiMoveTest, RealTerminalsMovesAsTheLibraryExpandsThem) {
  int checked = 0;
  for (const char* type : {"xterm-256color", "xterm", "linux", "vt100", "vt220", "vt52", "screen",
                           "tmux-256color", "ansi", "rxvt", "cons25", "adm3a"}) {
    int status = 0;
    if (setupterm(type, -1, &status) != OK) continue;  // not installed here
    for (const char* name : {"cup", "hpa", "vpa", "cuf", "cub", "cud", "cuu"}) {
      const char* format = tigetstr(name);
      if (format == nullptr || format == reinterpret_cast<const char*>(-1)) continue;
      if (!AnsiMove(format).usable()) continue;
      expectSameAsLibrary(format, std::string(type) + " " + name);
      ++checked;
    }
    del_curterm(cur_term);
  }
  EXPECT_GE(checked, 20) << "too few terminal types installed to tell";
}

TEST(AnsiMoveTest, TheFormsItWritesAsTheLibraryExpandsThem) {
  for (const char* format : {"\x1b[%i%p1%d;%p2%dH", "\x1b[%p1%d;%p2%df", "\x1b[%i%p1%dG",
                             "\x1b[%p1%dC", "\x1b[%p1%d@"}) {
    expectSameAsLibrary(format, format);
  }
}

TEST(AnsiMoveTest, AnyOtherFormIsLeftToTheLibrary) {
  for (const char* format : {
           "\x1bY%p1%' '%+%c%p2%' '%+%c",  // characters with an offset (vt52)
           "\x1b[%i%p2%d;%p1%dH",          // the parameters in reverse order
           "\x1b[%p1%02dH",                // a padded decimal
           "\x1b[%p1%{1}%+%dG",            // arithmetic
           "\x1b[%?%p1%t%p1%d%;C",         // a condition
           "\x1b[%i%p1%d;%p2%dH$<5>",      // a padding left in
           "\x1b[%p1%dCx",
           "\x1b[%p1%d",
           "\x1b[%p1%d\x1b",
           "\x1b%p1%dC",
           "[%p1%dC",
           "",
       }) {
    EXPECT_FALSE(AnsiMove(format).usable()) << format;
  }
}

// Each colour of the standard forms, and of real terminals' colour settings, as the library
// expands it: the first sixteen, which the painter sets, and beyond.
TEST(AnsiColourTest, StandardFormsAndRealTerminalsColoursAsTheLibraryExpandsThem) {
  std::vector<std::string> formats = {
      "\x1b[3%p1%dm",
      "\x1b[4%p1%dm",
      "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m",
      "\x1b[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m",
      "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
      "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m",
      "\x1b[38;5;%p1%dm",
      "\x1b[48;5;%p1%dm",
      "\x1b[3%?%p1%{1}%=%t4%e%p1%{3}%=%t6%e%p1%{4}%=%t1%e%p1%{6}%=%t3%e%p1%d%;m",
      "\x1b[4%?%p1%{1}%=%t4%e%p1%{3}%=%t6%e%p1%{4}%=%t1%e%p1%{6}%=%t3%e%p1%d%;m",
  };
  const std::size_t standard = formats.size();
  for (const char* type : {"xterm-256color", "xterm", "linux", "screen", "tmux-256color",
                           "rxvt-unicode", "mlterm", "putty", "st-256color"}) {
    int status = 0;
    if (setupterm(type, -1, &status) != OK) continue;  // not installed here
    for (const char* name : {"setaf", "setab", "setf", "setb"}) {
      const char* format = tigetstr(name);
      if (format != nullptr && format != reinterpret_cast<const char*>(-1))
        formats.push_back(format);
    }
    del_curterm(cur_term);
  }
  for (std::size_t at = 0; at < formats.size(); ++at) {
    const std::string& format = formats[at];
    const AnsiColour colour(format);
    if (at >= standard && !colour.usable()) continue;  // a real one of another form
    ASSERT_TRUE(colour.usable()) << format;
    for (int number = 0; number < 40; ++number) {
      const char* expected = tiparm(format.c_str(), number);
      ASSERT_NE(expected, nullptr) << format;
      EXPECT_EQ(colour.expand(number), expected) << format << " at " << number;
    }
  }
}

TEST(AnsiColourTest, AnyOtherFormIsLeftToTheLibrary) {
  for (const char* format : {
           "\x1b[%?%p1%{8}%<%t%p1%{30}%+%e%p1%'R'%+%;%dm",  // arithmetic (xterm-16color)
           "\x1b[3%p1%dm$<2>",                              // a padding left in
           "\x1b[3%p1%d;1m",
           "\x1b[3%p2%dm",
           "",
       }) {
    EXPECT_FALSE(AnsiColour(format).usable()) << format;
  }
}

}  // namespace
}  // namespace veltrane
