// The picture of a screen: the characters and attributes of its cells and its cursor, as text a
// person can read and diff. The same format serves the in-memory screens of the unit tests and
// the terminal of the end-to-end tests, and the golden pictures kept in small files in
// tests/golden/.
//
// A picture is a cursor line ("cursor 11 0 shown"), the rows of glyphs (UTF-8), each closed by
// '|', an empty line, the rows of attributes, each closed by '|', and a legend. An attribute is
// one character per cell: '.' a blank on black; 0-9 and A-F a glyph in that PC colour on black;
// a lower-case letter any other attribute byte, which the legend gives in hex (a=84 is blinking
// red on black). As the screen shows it, a blank has only its background, so its foreground is
// left out; every attribute keeps it. A steady full block hides its background: as a person
// sees it, it is a cell of its colour, so a dark one is drawn as a blank with that background
// and a bright one (which no PC background has) as a block on black. A blank in colour C and a
// block in colour C are the same in a picture, as on the screen. Lines of a golden file that
// start with '#' are comments.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/screen.h"

namespace veltrane::test_support {

// How a terminal shows the program's screens. The golden pictures hold them as a terminal with
// colours shows them in a UTF-8 locale.
struct Rendition {
  // false: a terminal without colours, or NO_COLOR: a bright foreground as bold, a background
  // other than black as reverse video, blinking as blinking, the rest in the default colours.
  bool colours = true;
  // false: the C locale: every glyph as its ASCII stand-in, but for the lines, corners and
  // shades of the terminal's line-drawing set, and the steady blocks, cells of their colour.
  bool utf8 = true;
};

enum class Blanks {
  kAsShown,  // a blank's foreground and blink are not part of the picture (a terminal's view)
  kExact,    // every cell with its whole attribute byte (what an in-memory screen holds)
};

// One cell as a picture sees it.
struct PictureCell {
  char32_t glyph = U' ';
  std::uint8_t attribute = kNormalAttribute;
  bool underline = false;  // an underlined blank shows, so it is no blank
};

struct PictureCursor {
  int row = 0;
  int column = 0;
  bool visible = true;
};

// The picture of rows x columns cells.
std::string drawPicture(int rows, int columns,
                        const std::function<PictureCell(int row, int column)>& cellAt,
                        const PictureCursor& cursor, Blanks blanks = Blanks::kAsShown);
// The picture of 80x25 cells of code page 437, each character as the Unicode glyph that shows
// it: an in-memory screen, or the cells a test expects.
std::string picture(const Screen& screen, Blanks blanks = Blanks::kAsShown);
std::string pictureOfCells(const std::function<Cell(int row, int column)>& cellAt,
                           const PictureCursor& cursor, Blanks blanks = Blanks::kAsShown);

// The picture stored in a golden file, without its comments; empty when there is none.
std::string goldenPicture(const std::string& name);
std::string goldenPath(const std::string& name);
// With VELTRANE_UPDATE_GOLDEN=1 in the environment, the golden files are written from what the
// tests see instead of compared (check them by eye before committing them).
bool updatingGolden();
void writeGolden(const std::string& name, const std::string& picture);

// Whether the two pictures are the same; the message holds the lines that differ and both
// pictures.
::testing::AssertionResult samePicture(const std::string& expected, const std::string& shown);
// The picture with every steady full block drawn as the cell of its colour a person sees, and
// every other cell as it is.
std::string blocksAsSeen(const std::string& picture);
// Whether the picture is the golden one as a person sees them both: a block in colour C and a
// blank in colour C are the same (or, when updating, writes it).
::testing::AssertionResult matchesGolden(const std::string& picture, const std::string& name);

// Whether the text is the golden file's, line by line, the file's leading comment lines left
// out (or, when updating, writes it after them); the message is a diff of the lines that
// differ, each named by its line in the file.
::testing::AssertionResult matchesGoldenText(const std::string& text, const std::string& name);
// Whether the bytes are the whole golden file's (or, when updating, writes them as they are);
// the message is the diff of their lines, as matchesGoldenText gives it.
::testing::AssertionResult matchesGoldenBytes(const std::string& bytes, const std::string& name);

// A picture taken apart, for comparing a part of the screen.
struct Picture {
  std::string cursor;                  // "cursor 15 61 hidden"
  std::vector<std::u32string> glyphs;  // one row each
  std::vector<std::string> attributes;
  std::string legend;
};
// Text that is not a whole picture (a cursor line, rows of glyphs as wide as each other, as many
// rows of attributes as wide as them, a legend) gives no rows.
Picture parsePicture(const std::string& picture);

// The picture as a terminal of that rendition shows it, from the picture of a terminal with
// colours in a UTF-8 locale; the same picture for the default rendition.
std::string shownAs(const std::string& picture, const Rendition& rendition);

}  // namespace veltrane::test_support
