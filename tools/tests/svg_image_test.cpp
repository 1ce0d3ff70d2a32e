/*
 * Checks the SVG text that screenToSvg gives for small screens, by searching it for exact elements
 * and counting tags. screenWith prepares most of the screens, and count guards against extra
 * elements that a search alone would miss. The expected numbers follow one grid: a cell is 10 wide
 * and 20 high, so row r and column c start at x = 10c, y = 20r, and text sits on a baseline 15
 * below the top of its row. One black rectangle for the page is in every picture, so the rectangle
 * counts start from 1.
 */
#include "tools/svg_image.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrane::tools {
namespace {

// Counts the places where part occurs. The search resumes one character after each hit, so
// overlapping occurrences would count too.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++found;
  }
  return found;
}

// A screen with one piece of text and the cursor hidden, since a visible cursor would add a
// rectangle of its own and upset the counts. The hidden cursor still has a position, from which
// further text can be written.
Screen screenWith(int row, int column, std::string_view text, std::uint8_t attribute) {
  Screen screen;
  screen.setCursorVisible(false);
  screen.moveCursor(row, column);
  screen.putAttrText(text, attribute);
  return screen;
}

TEST(SvgImage, BlankScreenIsOneBlackPictureOfEightyByTwentyFiveCells) {
  Screen screen;
  screen.setCursorVisible(false);
  const std::string svg = screenToSvg(screen, "blank");
  // rfind with position 0 can match only at the very start, so a result of 0 means that the
  // picture begins with this tag.
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"500\"", 0),
            0u);
  EXPECT_EQ(count(svg, "<rect"), 1u);
  EXPECT_EQ(count(svg, "<text"), 0u);
  EXPECT_NE(svg.find("<title id=\"title\">blank</title>"), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

// The attribute byte: foreground in bits 0-3, background in bits 4-6, blink in bit 7.
TEST(SvgImage, AttributesGiveThePcColours) {
  struct Case {
    std::uint8_t attribute;
    std::string text;        // the text element it must give
    std::string background;  // a background rectangle, or empty for none
  };
  // For example, 0x1E is foreground 14 on background 1: yellow text over a blue rectangle. 132 is
  // 0x84, foreground 4 with the blink bit, which gives the class and no rectangle because its
  // background is 0, already black on the page.
  const Case cases[] = {
      {7, "<text x=\"100\" y=\"55\" fill=\"#AAAAAA\">A</text>", ""},
      {0x1E, "<text x=\"100\" y=\"55\" fill=\"#FFFF55\">A</text>",
       "<rect x=\"100\" y=\"40\" width=\"10\" height=\"20\" fill=\"#0000AA\"/>"},
      {0x4F, "<text x=\"100\" y=\"55\" fill=\"#FFFFFF\">A</text>",
       "<rect x=\"100\" y=\"40\" width=\"10\" height=\"20\" fill=\"#AA0000\"/>"},
      {0x36, "<text x=\"100\" y=\"55\" fill=\"#AA5500\">A</text>",
       "<rect x=\"100\" y=\"40\" width=\"10\" height=\"20\" fill=\"#00AAAA\"/>"},
      {132, "<text x=\"100\" y=\"55\" fill=\"#AA0000\" class=\"blink\">A</text>", ""},
      {0x78, "<text x=\"100\" y=\"55\" fill=\"#555555\">A</text>",
       "<rect x=\"100\" y=\"40\" width=\"10\" height=\"20\" fill=\"#AAAAAA\"/>"},
  };
  for (const Case& c : cases) {
    // Cast to int, because a std::uint8_t would be printed as a character.
    SCOPED_TRACE(static_cast<int>(c.attribute));
    const std::string svg = screenToSvg(screenWith(2, 10, "A", c.attribute), "t");
    EXPECT_NE(svg.find(c.text), std::string::npos) << svg;
    EXPECT_EQ(count(svg, "<rect"), c.background.empty() ? 1u : 2u);
    if (!c.background.empty()) {
      EXPECT_NE(svg.find(c.background), std::string::npos) << svg;
    }
  }
}

// The x attribute lists one position for each glyph, so the columns hold whatever the width of the
// viewer's font. Blanks are left out: "c" in column 4 starts a new element at x = 40.
TEST(SvgImage, EveryGlyphStandsInItsOwnColumnAndBlanksSplitTheRuns) {
  const std::string svg = screenToSvg(screenWith(0, 0, "ab  c", 14), "t");
  EXPECT_NE(svg.find("<text x=\"0 10\" y=\"15\" fill=\"#FFFF55\">ab</text>"), std::string::npos);
  EXPECT_NE(svg.find("<text x=\"40\" y=\"15\" fill=\"#FFFF55\">c</text>"), std::string::npos);
}

// The line-drawing byte C4 stays text, unlike the block characters, and the markup characters come
// out as entities. Row 24 is the last one: 24 * 20 + 15 = 495.
TEST(SvgImage, CodePage437BytesBecomeEscapedUnicodeText) {
  const std::string svg = screenToSvg(screenWith(24, 0, "\xc4\xc4<&>\x82\x01\"", 10), "t");
  EXPECT_NE(svg.find(">\u2500\u2500&lt;&amp;&gt;\u00e9\u263a&quot;</text>"), std::string::npos)
      << svg;
  EXPECT_NE(svg.find("y=\"495\""), std::string::npos);
}

// Neighbouring equal blocks join into one rectangle, so three full blocks are 30 wide. Half blocks
// fill half a cell: DC in row 3 starts at 60 + 10 = 70, and DE in column 6 at 60 + 5 = 65.
TEST(SvgImage, BlockCharactersAreRectanglesWithoutText) {
  struct Case {
    std::string characters;
    std::string rectangles;  // every rectangle after the black page, in order
  };
  const Case cases[] = {
      {"\xdb\xdb\xdb", "<rect x=\"50\" y=\"60\" width=\"30\" height=\"20\" fill=\"#55FF55\"/>\n"},
      {"\xdc\xdc", "<rect x=\"50\" y=\"70\" width=\"20\" height=\"10\" fill=\"#55FF55\"/>\n"},
      {"\xdf", "<rect x=\"50\" y=\"60\" width=\"10\" height=\"10\" fill=\"#55FF55\"/>\n"},
      {"\xdd\xde",
       "<rect x=\"50\" y=\"60\" width=\"5\" height=\"20\" fill=\"#55FF55\"/>\n"
       "<rect x=\"65\" y=\"60\" width=\"5\" height=\"20\" fill=\"#55FF55\"/>\n"},
      {"\xdb\xdc",
       "<rect x=\"50\" y=\"60\" width=\"10\" height=\"20\" fill=\"#55FF55\"/>\n"
       "<rect x=\"60\" y=\"70\" width=\"10\" height=\"10\" fill=\"#55FF55\"/>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rectangles);
    const std::string svg = screenToSvg(screenWith(3, 5, c.characters, 10), "t");
    const std::string page = "fill=\"#000000\"/>\n";
    // The page's black rectangle comes first, so what follows it is where the blocks' rectangles
    // must begin.
    const std::size_t after = svg.find(page) + page.size();
    EXPECT_EQ(svg.substr(after, c.rectangles.size()), c.rectangles);
    // The comparison above sees only the start of the rest; this count rules out further
    // rectangles after it.
    EXPECT_EQ(count(svg, "<rect"), 1 + count(c.rectangles, "<rect"));
    EXPECT_EQ(count(svg, "<text"), 0u);
  }
}

TEST(SvgImage, BlocksOfDifferentColoursStaySeparate) {
  Screen screen = screenWith(0, 0, "\xdb\xdb", 10);
  // Goes on where the first text ended, in column 2, so the red block touches the green ones and
  // only its colour keeps it apart.
  screen.putAttrText("\xdb", 12);
  const std::string svg = screenToSvg(screen, "t");
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#55FF55\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"20\" y=\"0\" width=\"10\" height=\"20\" fill=\"#FF5555\"/>"),
            std::string::npos);
}

TEST(SvgImage, VisibleCursorIsALineUnderItsCellInTheCellsColour) {
  Screen screen = screenWith(5, 3, "x", 14);
  // Puts the cursor back on the "x"; writing had moved it on. Its line is then at x = 30, y = 5 *
  // 20 + 17 = 117.
  screen.moveCursor(5, 3);
  const std::string hidden = screenToSvg(screen, "t");
  screen.setCursorVisible(true);
  const std::string shown = screenToSvg(screen, "t");
  EXPECT_EQ(count(shown, "<rect"), count(hidden, "<rect") + 1);
  EXPECT_NE(shown.find("<rect x=\"30\" y=\"117\" width=\"10\" height=\"2\" fill=\"#FFFF55\"/>"),
            std::string::npos);
}

TEST(SvgImage, TitleIsEscapedAndTheSameScreenGivesTheSameBytes) {
  const Screen screen = screenWith(7, 0, "RESULTS \xdb\xc4", 12);
  const std::string first = screenToSvg(screen, "Menu & \"results\" \u2013 <one>");
  EXPECT_EQ(first, screenToSvg(screen, "Menu & \"results\" \u2013 <one>"));
  EXPECT_NE(first.find("<title id=\"title\">Menu &amp; &quot;results&quot; \u2013 &lt;one&gt;"),
            std::string::npos);
}

}  // namespace
}  // namespace veltrane::tools
