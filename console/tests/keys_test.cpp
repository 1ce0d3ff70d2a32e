/*
 * Feeds KeyDecoder the bytes a terminal sends and compares the PC keys that come out, either code
 * page 437 characters or extended scan codes. Most checks go through decode, which takes a whole
 * string; the escape test also feeds bytes by hand, to look at the decoder's state between them.
 */
#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {
namespace {

// Takes keys out after each byte, so they are collected as soon as they are complete. timeoutAtEnd
// plays the pause after the last byte, which settles an escape that nothing followed; the second
// loop collects what that sets free.
std::vector<int> decode(const std::string& bytes, bool timeoutAtEnd = true, bool utf8 = true) {
  KeyDecoder decoder(utf8);
  std::vector<int> keys;
  for (char byte : bytes) {
    decoder.feed(static_cast<std::uint8_t>(byte));
    while (decoder.hasKey()) keys.push_back(decoder.nextKey());
  }
  if (timeoutAtEnd) decoder.escapeDelayPassed();
  while (decoder.hasKey()) keys.push_back(decoder.nextKey());
  return keys;
}

constexpr int X(int scan) { return key::extended(scan); }

TEST(KeyDecoder, TerminalBytesBecomePcKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  };
  // A sequence that stands for no key is swallowed whole, so the x after it is the one key left.
  // Some literals are split before a or b, since those are hex digits and would join the escape
  // before them.
  const std::vector<Case> cases = {
      {"letters", "aZ1", {'a', 'Z', '1'}},
      {"enter", "\r", {13}},
      {"line feed", "\n", {10}},
      {"tab", "\t", {9}},
      {"backspace as DEL", "\x7f", {8}},
      {"backspace as BS", "\b", {8}},
      {"ctrl-z", "\x1a", {26}},
      {"lone escape after the delay", "\x1b", {27}},
      {"two escapes", "\x1b\x1b", {27, 27}},
      {"alt and a key", "\x1bx", {27, 'x'}},
      {"F1 as SS3", "\x1bOP", {X(59)}},
      {"F4 as SS3", "\x1bOS", {X(62)}},
      {"F1 on the Linux console", "\x1b[[A", {X(59)}},
      {"F5 on the Linux console", "\x1b[[E", {X(63)}},
      {"F5", "\x1b[15~", {X(63)}},
      {"F6", "\x1b[17~", {X(64)}},
      {"F10", "\x1b[21~", {X(68)}},
      {"F11", "\x1b[23~", {X(133)}},
      {"F12", "\x1b[24~", {X(134)}},
      {"up in normal mode", "\x1b[A", {X(72)}},
      {"up in keypad mode", "\x1bOA", {X(72)}},
      {"down", "\x1b[B", {X(80)}},
      {"right", "\x1bOC", {X(77)}},
      {"left", "\x1b[D", {X(75)}},
      {"home", "\x1b[H", {X(71)}},
      {"home as tilde", "\x1b[1~", {X(71)}},
      {"end", "\x1bOF", {X(79)}},
      {"end as tilde", "\x1b[4~", {X(79)}},
      {"page up", "\x1b[5~", {X(73)}},
      {"page down", "\x1b[6~", {X(81)}},
      {"insert", "\x1b[2~", {X(82)}},
      {"delete", "\x1b[3~", {X(83)}},
      {"ctrl-up ignores the modifier", "\x1b[1;5A", {X(72)}},
      {"shift-F5 ignores the modifier", "\x1b[15;2~", {X(63)}},
      {"keypad enter", "\x1bOM", {13}},
      {"keypad digit", "\x1bOq", {'1'}},
      {"unknown sequence is dropped", "\x1b[99~x", {'x'}},
      {"mouse report is dropped", "\x1b[<0;3;4Mx", {'x'}},
      {"keys after a sequence", "\x1b[Aab", {X(72), 'a', 'b'}},
      {"utf-8 e acute", "\xc3\xa9", {130}},
      {"utf-8 pound sign", "\xc2\xa3", {156}},
      {"utf-8 full block", "\xe2\x96\x88", {219}},
      {"utf-8 without a code page 437 code",
       "\xe2\x82\xac"
       "a",
       {'a'}},
      {"broken utf-8 keeps the next key",
       "\xc3"
       "a",
       {'a'}},
      {"stray continuation byte",
       "\x80"
       "b",
       {'b'}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, EscapeWaitsOnlyUntilTheDelay) {
  KeyDecoder decoder;
  // This byte alone may be the Escape key or the start of a sequence, so no key comes out until
  // another byte or the delay decides.
  decoder.feed(0x1b);
  EXPECT_FALSE(decoder.hasKey());
  EXPECT_TRUE(decoder.waiting());
  decoder.feed('[');  // a sequence split across two reads is still one key
  EXPECT_TRUE(decoder.waiting());
  decoder.feed('A');
  ASSERT_TRUE(decoder.hasKey());
  EXPECT_EQ(decoder.nextKey(), X(72));
  EXPECT_FALSE(decoder.waiting());

  // Once the delay has passed, an unfinished sequence comes out as separate keys: Escape, then the
  // bracket.
  EXPECT_EQ(decode("\x1b[", true), (std::vector<int>{27, '['}));
}

TEST(KeyDecoder, LatinOneOutsideUtf8Locales) {
  // The single byte e9 is é in Latin-1 and gives 130, the same key as the two bytes c3 a9 in
  // UTF-8.
  EXPECT_EQ(decode("\xe9", true, false), (std::vector<int>{130}));
}

}  // namespace
}  // namespace veltrane
