/*
 * Drives Console with keys scripted in a MemoryTerminal and checks what it returns, what it draws
 * and how many keys it has used. The script is finite, so a read past its end meets the end of
 * input instead of waiting. Number reading goes mostly through readNumbers, which makes a run of
 * calls on one Console, because text left over from one call can answer the next.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/memory_terminal.h"
#include "tests/support/drawn_numbers.h"
#include "tests/support/text.h"

namespace veltrane {
namespace {

using test_support::cellsText;

TEST(Console, PrintTextFormatsSignedValues) {
  MemoryTerminal terminal;
  Console console(terminal);
  console.moveCursor(0, 0);
  // The text has 17 characters, so the four blanks expected at the end show that no other
  // character follows it.
  console.printText("%d|%d|%d|%d", std::int16_t{-5}, std::int16_t{0}, std::int16_t{32767},
                    std::int16_t{-32768});
  EXPECT_EQ(cellsText(console.screen(), 0, 0, 21), "-5|0|32767|-32768    ");
  console.moveCursor(1, 0);
  console.printText("Current score: %d   (29 is magic number)\n\n", 40);
  EXPECT_EQ(cellsText(console.screen(), 1, 0, 40), "Current score: 40   (29 is magic number)");
  // From row 1 the two line feeds lead to row 3.
  EXPECT_EQ(console.screen().cursorRow(), 3);
  console.moveCursor(4, 0);
  // With no arguments, the percent sign at the end is printed as it is.
  console.printText("100%");
  EXPECT_EQ(cellsText(console.screen(), 4, 0, 4), "100%");
}

TEST(Console, PrintTextKeepsAttributesAndLaterTextShowsInThem) {
  MemoryTerminal terminal;
  Console console(terminal);
  console.moveCursor(6, 16);
  // Attribute 10 goes to columns 16 to 25. The blanks printed next replace the characters alone,
  // so the Q at column 18 still takes on attribute 10.
  console.putAttrText(std::string(10, '\xdb'), 10);
  console.moveCursor(6, 16);
  console.printText("          ");
  console.moveCursor(6, 18);
  console.printText("Q");
  EXPECT_EQ(console.screen().cell(6, 17), (Cell{' ', 10}));
  EXPECT_EQ(console.screen().cell(6, 18), (Cell{'Q', 10}));
}

TEST(Console, RandomNumbersAreTheMinimalStandardSequence) {
  MemoryTerminal terminal;
  // A new Console starts the same sequence each time, which is why fixed numbers can be expected
  // here and why second and third must agree below.
  Console first(terminal);
  const std::vector<int> expected = {12302, 3541, 23003, 20313, 24308, 1618, 9194, 5337};
  std::vector<int> drawn;
  for (int i = 0; i < 8; ++i) drawn.push_back(first.randomNumber());
  EXPECT_EQ(drawn, expected);

  Console second(terminal);
  Console third(terminal);
  for (int i = 0; i < 100'000; ++i) {
    const int value = second.randomNumber();
    ASSERT_EQ(value, third.randomNumber());
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 32767);
  }
}

TEST(Console, RandomNumbersAfterSoManyDrawsAreTheFixedOnes) {
  MemoryTerminal terminal;
  Console console(terminal);
  long drawn = 0;
  for (const test_support::DrawnNumber& number : test_support::kDrawnNumbers) {
    // drawn counts the numbers taken so far. For an entry whose drawn is 3, three numbers are
    // thrown away and the fourth is compared; that one counts too, hence the increment after the
    // check. The table has to be in rising order, since the generator is not restarted between
    // entries.
    for (; drawn < number.drawn; ++drawn) console.randomNumber();
    EXPECT_EQ(console.randomNumber(), number.next) << "after " << number.drawn;
    ++drawn;
  }
}

TEST(Console, ReadKeyEchoReturnsCodesAndEchoes) {
  MemoryTerminal terminal{'7', key::kEnter, key::kCtrlZ, key::extended(key::kF1), 'y'};
  Console console(terminal);
  console.moveCursor(15, 61);
  EXPECT_EQ(console.readKeyEcho(), '7');
  EXPECT_EQ(console.screen().cell(15, 61).character, '7');
  EXPECT_EQ(console.screen().cursorColumn(), 62);
  EXPECT_EQ(console.readKeyEcho(), 13);  // Enter: column 0 of the same row
  EXPECT_EQ(console.screen().cursorRow(), 15);
  EXPECT_EQ(console.screen().cursorColumn(), 0);
  EXPECT_EQ(console.readKeyEcho(), -1);
  // F1 takes two calls: 0 first, then its scan code 59, which Console has kept. The one key left
  // throughout is the y.
  EXPECT_EQ(console.readKeyEcho(), 0);
  EXPECT_EQ(terminal.keysLeft(), 1u);
  EXPECT_EQ(console.readKeyEcho(), 59);  // at once, without reading a key
  EXPECT_EQ(terminal.keysLeft(), 1u);
  EXPECT_EQ(console.readKeyEcho(), 'y');
  // With the script used up the read throws, so the end of input cannot be mistaken for the -1
  // that Ctrl-Z gives.
  EXPECT_THROW(console.readKeyEcho(), EndOfInput);
}

// Plays lines into a run of readNumber calls and gives what each call stored.
struct NumberCase {
  const char* name;
  std::string typed;
  // May be more than the lines in typed, as one line can answer several calls.
  int calls;
  std::vector<std::optional<int>> results;  // nullopt: nothing stored
};

std::vector<std::optional<int>> readNumbers(const std::string& typed, int calls,
                                            bool freshLineAfterFirst = false) {
  MemoryTerminal terminal;
  terminal.type(typed);
  Console console(terminal);
  std::vector<std::optional<int>> results;
  for (int i = 0; i < calls; ++i) {
    // 999 marks an untouched target: it must still be there when readNumber returns false.
    std::int16_t target = 999;
    const bool stored = console.readNumber(target);
    if (!stored) {
      EXPECT_EQ(target, 999) << "an unstored number changed the target";
    }
    results.push_back(stored ? std::optional<int>(target) : std::nullopt);
    // Asked for after the first call alone, so the later results show how long the request lasts.
    if (freshLineAfterFirst && i == 0) console.nextNumberFromFreshLine();
  }
  return results;
}

TEST(Console, ReadNumberRules) {
  const std::optional<int> none;
  // Each case gets a new Console, so nothing pending carries over to the next. Values are kept in
  // 16 bits: 65537 - 65536 gives 1, and 32768 becomes -32768. With 4 and 2 on one line, the first
  // call stores 4 and the second takes the 2 from the rest. The Ctrl-Z literal is split because 7
  // is a hex digit and would join the escape before it.
  const std::vector<NumberCase> cases = {
      {"a number", "10\r", 1, {10}},
      {"enter alone", "\r", 1, {none}},
      {"blanks before", "   7\r", 1, {7}},
      {"tab before", "\t7\r", 1, {7}},
      {"negative", "-3\r", 1, {-3}},
      {"minus and blanks", "-  3\r", 1, {-3}},
      {"plus sign is no sign", "+5\r6\r", 2, {none, 6}},
      {"wraps modulo 65536", "65537\r", 1, {1}},
      {"wraps into negatives", "32768\r", 1, {-32768}},
      {"pending text answers the next call", "4 2\r", 2, {4, 2}},
      {"pending text needs no key", "4 2\r9\r", 3, {4, 2, 9}},
      {"trailing blanks leave nothing pending", "4   \r9\r", 2, {4, 9}},
      {"digits then letters", "12ab\r5\r", 2, {12, none}},
      {"a letter drops the line", "x\r5\r", 2, {none, 5}},
      {"a letter after a number drops only itself", "3 x 4\r8\r", 3, {3, none, 8}},
      {"input ended", "", 2, {none, none}},
      {"ctrl-z ends the line",
       "42\x1a"
       "7\r",
       2,
       {42, 7}},
      {"backspace edits", "19\b8\r", 1, {18}},
      {"backspace over everything", "5\b\b\r3\r", 2, {none, 3}},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(readNumbers(c.typed, c.calls), c.results) << c.name;
  }
}

TEST(Console, ReadNumberTakesAtMost255CharactersOfANumber) {
  const std::string digits(300, '1');
  // 255 ones, wrapped, then the remaining 45 ones as the pending next number.
  std::uint16_t first = 0;
  // The cast wraps at each step just as a 16-bit number does: five ones give 11111, and the sixth
  // gives 111111 - 65536 = 45575.
  for (int i = 0; i < 255; ++i) first = static_cast<std::uint16_t>(first * 10 + 1);
  std::uint16_t second = 0;
  for (int i = 0; i < 45; ++i) second = static_cast<std::uint16_t>(second * 10 + 1);
  EXPECT_EQ(readNumbers(digits + "\r", 2),
            (std::vector<std::optional<int>>{static_cast<std::int16_t>(first),
                                             static_cast<std::int16_t>(second)}));
}

TEST(Console, ALongLineIsReadAs511CharactersAndTheRestAsTheNextLine) {
  // The first 511 characters are the 510 blanks and the 1, which leaves 23 and Enter for the
  // second call.
  const std::string line = std::string(510, ' ') + "12" + "3\r";
  EXPECT_EQ(readNumbers(line, 2), (std::vector<std::optional<int>>{1, 23}));
}

TEST(Console, NextNumberFromFreshLineDropsTheRestOfTheLine) {
  // The 2 is still pending after the first call; without the request it would be the second
  // result.
  EXPECT_EQ(readNumbers("4 2\r7\r", 2, true), (std::vector<std::optional<int>>{4, 7}));
}

TEST(Console, EnterAloneKeepsTheFreshLineFlag) {
  // After nextNumberFromFreshLine, Enter alone stores nothing and the next call reads a fresh line
  // again.
  EXPECT_EQ(readNumbers("4 2\r\r6\r", 3, true),
            (std::vector<std::optional<int>>{4, std::nullopt, 6}));
}

TEST(Console, StreamInputDropsCarriageReturnsAndEndsLinesAtLineFeeds) {
  MemoryTerminal terminal;
  terminal.setInteractive(false);
  // The carriage return between 1 and 2 is dropped, so they join as 12, and the line feed ends
  // that line.
  terminal.type("1\r2\r\n5\n");
  Console console(terminal);
  std::int16_t target = 0;
  ASSERT_TRUE(console.readNumber(target));
  EXPECT_EQ(target, 12);
  ASSERT_TRUE(console.readNumber(target));
  EXPECT_EQ(target, 5);
}

TEST(Console, LineInputEchoesAndEndsOnTheNextRow) {
  MemoryTerminal terminal;
  terminal.type("12\b3\r");
  Console console(terminal);
  // The 1 lands in column 36 and the 2 in column 37. Backspace takes the 2 away and the 3 goes in
  // its place, so column 38 stays blank.
  console.moveCursor(24, 36);
  std::int16_t target = 0;
  ASSERT_TRUE(console.readNumber(target));
  EXPECT_EQ(target, 13);
  // Enter on row 24 scrolls: the typed line is now on row 23.
  EXPECT_EQ(cellsText(console.screen(), 23, 36, 3), "13 ");
  EXPECT_EQ(console.screen().cursorRow(), 24);
  EXPECT_EQ(console.screen().cursorColumn(), 0);
}

}  // namespace
}  // namespace veltrane
