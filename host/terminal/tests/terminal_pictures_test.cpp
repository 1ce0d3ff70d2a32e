#include "host/terminal/terminal_pictures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "console/keys.h"
#include "host/terminal/terminal_input.h"

namespace veltrane {
namespace {

// The answers of real terminals, with keys typed among them: each answer is picked out, and
// every other byte stays a key, in order.
TEST(TerminalReplies, AnswersArePickedOutAndKeysKeptInOrder) {
  const struct {
    const char* name;
    std::string bytes;
    bool attributes;
    bool sixel;
    std::string version;
    bool kitty;
    int pixelHeight;
    int pixelWidth;
    std::string keys;
  } cases[] = {
      {"xterm as a VT340, keys between",
       "a\x1bP>|XTerm(379)\x1b\\b\x1b[4;400;640t\x1b[?63;1;2;4;6c\x1b[A", true, true, "XTerm(379)",
       false, 400, 640, "ab\x1b[A"},
      {"tmux answers for itself", "\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2c", true, false, "tmux 3.3a",
       false, 0, 0, ""},
      {"a 4 only as a whole parameter", "\x1b[?64;1;2;6;14c", true, false, "", false, 0, 0, ""},
      {"kitty's OK", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", true, false, "", true, 0, 0, ""},
      {"kitty's refusal", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c", true, false, "", false, 0,
       0, ""},
      {"no answer yet, an Escape typed", "x\x1b", false, false, "", false, 0, 0, "x\x1b"},
      {"keys' own sequences stay keys", "\x1b[1;5A\x1b[24~\x1bOP", false, false, "", false, 0, 0,
       "\x1b[1;5A\x1b[24~\x1bOP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalReplies replies = scanReplies(c.bytes);
    EXPECT_EQ(replies.attributesSeen, c.attributes);
    EXPECT_EQ(replies.sixel, c.sixel);
    EXPECT_EQ(replies.version, c.version);
    EXPECT_EQ(replies.kittyGraphics, c.kitty);
    EXPECT_EQ(replies.pixelHeight, c.pixelHeight);
    EXPECT_EQ(replies.pixelWidth, c.pixelWidth);
    EXPECT_EQ(replies.keys, c.keys);
  }
  EXPECT_TRUE(namesKittyGraphics("kitty(0.26.5)"));
  EXPECT_FALSE(namesKittyGraphics("tmux 3.3a"));
  EXPECT_FALSE(namesKittyGraphics("XTerm(379)"));
}

// The picture as large as the 80x25 cells hold it with its shape kept: a sixel one above the
// last row in whole bands, a kitty one over whole cells.
TEST(PicturePlace, FillsTheCellsKeepingTheShape) {
  const struct {
    const char* name;
    PictureProtocol protocol;
    int cellWidth, cellHeight;
    PicturePlace place;
  } cases[] = {
      {"sixel, the PC's 8x16", PictureProtocol::kSixel, 8, 16, {512, 384, 64, 24}},
      {"sixel, 10x20", PictureProtocol::kSixel, 10, 20, {640, 480, 64, 24}},
      {"sixel, narrow cells: the width rules", PictureProtocol::kSixel, 4, 20, {320, 240, 80, 12}},
      {"sixel, 7x15: whole bands", PictureProtocol::kSixel, 7, 15, {480, 360, 69, 24}},
      {"kitty, 10x20", PictureProtocol::kKitty, 10, 20, {640, 480, 67, 25}},
      {"kitty, 8x16", PictureProtocol::kKitty, 8, 16, {640, 480, 67, 25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PicturePlace place = placePicture(c.protocol, 640, 480, c.cellWidth, c.cellHeight);
    EXPECT_EQ(place.width, c.place.width);
    EXPECT_EQ(place.height, c.place.height);
    EXPECT_EQ(place.columns, c.place.columns);
    EXPECT_EQ(place.rows, c.place.rows);
  }
}

// A smaller picture keeps every stroke one pixel wide that a nearer sampling would lose: each
// cell of the grid keeps its lines that change the most. A larger one repeats each pixel.
TEST(ScaleColours, ASmallerPictureKeepsEveryStrokeALargerOneRepeatsPixels) {
  std::vector<std::uint8_t> strokes(16 * 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      strokes[static_cast<std::size_t>(y * 16 + x)] = (x % 8 == 3 || y % 8 == 3) ? 15 : 1;
    }
  }
  const std::vector<std::uint8_t> smaller = scaleColours(strokes, 16, 16, 12, 12, 8, 8);
  ASSERT_EQ(smaller.size(), 144u);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      const bool stroke = x == 3 || x == 9 || y == 3 || y == 9;
      EXPECT_EQ(smaller[static_cast<std::size_t>(y * 12 + x)], stroke ? 15 : 1) << x << "," << y;
    }
  }
  const std::vector<std::uint8_t> larger =
      scaleColours(std::vector<std::uint8_t>{1, 2, 3, 4}, 2, 2, 4, 4, 1, 1);
  EXPECT_EQ(larger, (std::vector<std::uint8_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
}

// Keys typed while the answers were awaited come first; an answer that comes after its wait is
// no key.
TEST(TerminalInput, KeysTypedMeanwhileComeFirstAndLateAnswersAreDropped) {
  std::array<int, 2> ends{};
  ASSERT_EQ(pipe(ends.data()), 0);
  TerminalInput input(ends[0], true, true, 50);
  input.unread("ab");
  input.dropAnswers();
  const std::string late = "\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;cq";
  ASSERT_EQ(write(ends[1], late.data(), late.size()), static_cast<ssize_t>(late.size()));
  close(ends[1]);
  std::vector<int> keys;
  for (int k; (k = input.nextKey()) != key::kEndOfInput;) {
    if (k == TerminalInput::kNoKeyYet) {
      input.wait(-1, 100);
      continue;
    }
    keys.push_back(k);
  }
  EXPECT_EQ(keys, (std::vector<int>{'a', 'b', 'q'}));
  close(ends[0]);
}

}  // namespace
}  // namespace veltrane
