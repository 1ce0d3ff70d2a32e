// The real terminal's painter, fed into a terminal emulator in memory: whatever frames it is
// given, the emulator ends up showing them cell for cell, and it gets there in few bytes.
#include "host/terminal/cell_painter.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/screen.h"
#include "host/terminal/tests/xterm_capabilities.h"
#include "tests/support/named_cases.h"

namespace veltrane {
namespace {

using Mode = CellPainter::ColourMode;

// Outside a UTF-8 locale: the rule and the block from the line-drawing set, ASCII for the rest.
CellPainter::GlyphTable lineDrawingGlyphs() {
  CellPainter::GlyphTable table{};
  for (int code = 0; code < 256; ++code) {
    auto& glyph = table[static_cast<std::size_t>(code)];
    glyph.bytes[0] = cp437ToAscii(static_cast<std::uint8_t>(code));
    glyph.length = 1;
  }
  table[196] = {{'q'}, 1, true};
  table[219] = {{'a'}, 1, true};
  return table;
}

// What the emulator should show for a cell: its glyph and how its attribute looks.
struct Shown {
  char32_t glyph;
  int foreground;  // palette index, -1 for the default colour
  int background;
  bool bold;
  bool blink;
  bool reverse;
  friend bool operator==(const Shown&, const Shown&) = default;
};

constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// xterm's, with the moves in forms that are not the ANSI form (padded decimals, arithmetic),
// which the emulator reads as the same moves.
CellPainter::Capabilities withLibraryMoves(CellPainter::Capabilities c) {
  c.cursorAddress = "\x1b[%i%p1%02d;%p2%03dH";
  c.columnAddress = "\x1b[%p1%{1}%+%dG";
  c.cursorForward = "\x1b[%p1%02dC";
  c.cursorBackward = "\x1b[%p1%02dD";
  c.cursorDown = "\x1b[%p1%02dB";
  c.cursorUp = "\x1b[%p1%02dA";
  c.rowAddress = "\x1b[%p1%{1}%+%dd";
  return c;
}

// What the painter is told of the terminal beyond its colours and locale.
struct Traits {
  bool reverse = true;             // rev: blocks without their colour as a background are reverse
  bool clearsInColour = false;     // bce
  bool libraryMoves = false;       // moves of forms that the painter leaves to the terminfo library
  bool boldDarkInReverse = false;  // the Linux console's bold, bright only as a glyph's colour
};

CellPainter::Capabilities capabilitiesWith(const Traits& traits) {
  CellPainter::Capabilities capabilities =
      traits.libraryMoves ? withLibraryMoves(xtermCapabilities()) : xtermCapabilities();
  if (!traits.reverse) capabilities.reverse.clear();
  capabilities.backColourErase = traits.clearsInColour;
  capabilities.boldDarkInReverse = traits.boldDarkInReverse;
  capabilities.clearToLineEnd = "\x1b[K";
  capabilities.clearToScreenEnd = "\x1b[J";
  return capabilities;
}

Shown expected(const Cell& cell, Mode mode, bool utf8, const Traits& traits = {}) {
  char32_t glyph = cp437ToUnicode(cell.character);
  if (!utf8) {
    glyph = static_cast<char32_t>(cp437ToAscii(cell.character));
    if (cell.character == 196) glyph = U'\u2500';
    if (cell.character == 219) glyph = U'\u2592';
  }
  const int foreground = cell.attribute & 0x0F;
  const int background = (cell.attribute >> 4) & 0x07;
  const bool blink = (cell.attribute & 0x80) != 0;
  const bool bright = (foreground & 8) != 0;
  const int ansi = kAnsi[static_cast<std::size_t>(foreground & 7)];
  // A steady full block is a cell of its colour: a blank in it, where the terminal has the
  // colour as a background, else a blank in reverse video.
  const bool steadyBlock = cell.character == 219 && !blink;
  const bool blockAsColour =
      steadyBlock && mode != Mode::kNone && (mode == Mode::kSixteen || !bright);
  const bool blockReversed =
      steadyBlock && !blockAsColour && traits.reverse && !(bright && traits.boldDarkInReverse);
  switch (mode) {
    case Mode::kSixteen:
      if (blockAsColour) return {U' ', -1, ansi + (bright ? 8 : 0), false, false, false};
      return {
          glyph, ansi + (bright ? 8 : 0), kAnsi[static_cast<std::size_t>(background)], false, blink,
          false};
    case Mode::kEight:
      if (blockAsColour) return {U' ', -1, ansi, false, false, false};
      if (blockReversed) return {U' ', ansi, -1, true, false, true};
      return {glyph, ansi, kAnsi[static_cast<std::size_t>(background)], bright, blink, false};
    case Mode::kNone:
      break;
  }
  if (blockReversed) {
    if (foreground == 0) return {U' ', -1, -1, false, false, false};  // black: no reverse
    return {U' ', -1, -1, bright, false, true};
  }
  // A blank's background shows, not how bright its foreground is nor its blinking.
  const bool reverse = background != 0 && traits.reverse;
  if (glyph == U' ' && reverse) return {U' ', -1, -1, false, false, true};
  return {glyph, -1, -1, bright, blink, reverse};
}

// A cell as a person sees it: a blank shows only its background, and in reverse video its
// foreground, bright where bold, and its blinking.
Shown seen(Shown cell) {
  if (cell.glyph != U' ') return cell;
  if (!cell.reverse) return {U' ', -1, cell.background, false, false, false};
  cell.background = -1;
  return cell;
}

class Emulator {
 public:
  explicit Emulator(bool utf8, int rows = kRows, int columns = kColumns)
      : vterm_(vterm_new(rows, columns)) {
    vterm_set_utf8(vterm_, utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vterm_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(std::string_view bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }

  Shown at(int row, int column) const {
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &raw);
    const auto index = [](const VTermColor& colour, bool foreground) {
      const bool isDefault =
          foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour);
      return isDefault ? -1 : VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : 256;
    };
    return {raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]),
            index(raw.fg, true),
            index(raw.bg, false),
            raw.attrs.bold != 0,
            raw.attrs.blink != 0,
            raw.attrs.reverse != 0};
  }
  VTermPos cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return position;
  }

 private:
  VTerm* vterm_;
  VTermScreen* screen_;
};

// A frame that changes a few cells of the one before, or most of them.
void scribble(Screen& screen, std::mt19937& random, int cells) {
  static constexpr std::array<std::uint8_t, 12> kAttributes = {7,  9,   10,   11,   12,   14,
                                                               15, 132, 0x1F, 0x47, 0x70, 0x8A};
  std::uniform_int_distribution<int> row(0, kRows - 1);
  std::uniform_int_distribution<int> column(0, kColumns - 1);
  std::uniform_int_distribution<int> attribute(0, kAttributes.size() - 1);
  std::uniform_int_distribution<int> character(0, 255);
  for (int i = 0; i < cells; ++i) {
    screen.moveCursor(row(random), column(random));
    const std::uint8_t code = static_cast<std::uint8_t>(character(random));
    const char text[] = {static_cast<char>(code == '\n' ? 219 : code)};
    screen.putAttrText(std::string_view(text, 1), kAttributes[attribute(random)]);
  }
  screen.moveCursor(row(random), column(random));
}

struct PaintCase {
  const char* name;
  Mode mode;
  bool utf8;
  Traits traits;
};

void PrintTo(const PaintCase& paintCase, std::ostream* out) { *out << paintCase.name; }

class PainterTest : public ::testing::TestWithParam<PaintCase> {};

TEST_P(PainterTest, EveryFrameArrivesCellForCell) {
  const PaintCase& param = GetParam();
  CellPainter painter(capabilitiesWith(param.traits), param.mode,
                      param.utf8 ? CellPainter::utf8Glyphs() : lineDrawingGlyphs());
  Emulator emulator(param.utf8);
  std::mt19937 random(1);
  Screen screen;
  std::string out;
  for (int frame = 0; frame < 60; ++frame) {
    scribble(screen, random, frame % 10 == 0 ? 3000 : frame % 7);
    if (frame == 30 || frame == 45) {
      // Something else wrote to the terminal (a child, a resize), leaving its pen, character
      // set and cursor as they came: the painter assumes nothing of them.
      emulator.feed(frame == 30 ? "\x1b[1;5;7;31;47m\x1b(0\x1b[10;10H" : "\x1b[m\x1b[H");
      painter.forgetScreen();
    }
    out.clear();
    painter.paint(screen, out);
    emulator.feed(out);
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        ASSERT_EQ(seen(emulator.at(row, column)),
                  seen(expected(screen.cell(row, column), param.mode, param.utf8, param.traits)))
            << "frame " << frame << " at " << row << "," << column;
      }
    }
    EXPECT_EQ(emulator.cursor().row, screen.cursorRow()) << "frame " << frame;
    EXPECT_EQ(emulator.cursor().col, screen.cursorColumn()) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PainterTest,
    ::testing::Values(
        PaintCase{"SixteenColours", Mode::kSixteen, true, {}},
        PaintCase{"SixteenColoursClearedInColour", Mode::kSixteen, true, {true, true}},
        PaintCase{"EightColours", Mode::kEight, true, {}},
        PaintCase{"EightColoursClearedInColour", Mode::kEight, true, {true, true}},
        PaintCase{"EightColoursWithoutReverseVideo", Mode::kEight, true, {false}},
        PaintCase{"EightColoursOfTheLinuxConsole", Mode::kEight, true, {true, true, false, true}},
        PaintCase{"NoColours", Mode::kNone, true, {}},
        PaintCase{"NoColoursWithoutReverseVideo", Mode::kNone, true, {false}},
        PaintCase{"LineDrawingSet", Mode::kSixteen, false, {}},
        PaintCase{"MovesLeftToTheLibrary", Mode::kSixteen, true, {true, true, true}}),
    test_support::caseName<PaintCase>);

// Paints a screen of the character in one attribute, then changes the cells given on row 3 and
// returns what the second paint sent.
std::string repaintBytes(std::uint8_t attribute, const std::vector<std::pair<int, Cell>>& changes,
                         Mode mode = Mode::kSixteen, char fill = 'o') {
  CellPainter painter(xtermCapabilities(), mode, CellPainter::utf8Glyphs());
  // The character on rows 0-23 and blanks on row 24 (by the scroll), all in that attribute.
  Screen screen;
  screen.putAttrText(std::string(kRows * kColumns, fill), attribute);
  screen.moveCursor(0, 0);
  std::string out;
  painter.paint(screen, out);
  for (const auto& [column, cell] : changes) {
    screen.moveCursor(3, column);
    screen.putAttrText(std::string_view(reinterpret_cast<const char*>(&cell.character), 1),
                       cell.attribute);
  }
  screen.moveCursor(0, 0);
  out.clear();
  painter.paint(screen, out);
  return out;
}

TEST(PainterBytesTest, SendsOnlyWhatChangedAsAPersonSeesIt) {
  struct Case {
    const char* what;
    std::uint8_t attribute;
    char fill;
    std::vector<std::pair<int, Cell>> changes;
    std::string_view bytes;
  };
  const Case cases[] = {
      {"nothing changed", 10, 'o', {}, ""},
      {"a new character in the same colours", 10, 'o', {{5, {'x', 10}}}, "\x1b[4;6Hx\x1b[H"},
      {"a new foreground only", 10, 'o', {{5, {'x', 12}}}, "\x1b[4;6H\x1b[91mx\x1b[H"},
      {"blinking starts, in one sequence with the colour",
       12,
       'o',
       {{5, {'x', 132}}},
       "\x1b[4;6H\x1b[5;31mx\x1b[H"},
      {"blinking stops",
       132,
       'o',
       {{5, {'x', 12}}},
       "\x1b[4;6H\x1b(B\x1b[m\x1b[39;49m\x1b[91;40mx\x1b[H"},
      {"a gap of one unchanged cell is written again",
       12,
       'o',
       {{5, {'a', 12}}, {7, {'b', 12}}},
       "\x1b[4;6Hao"
       "b\x1b[H"},
      {"a long gap is skipped",
       12,
       'o',
       {{5, {'a', 12}}, {40, {'b', 12}}},
       "\x1b[4;6Ha\x1b[41Gb\x1b[H"},
      {"a gap in another colour is skipped by the shortest move",
       12,
       'o',
       {{5, {'a', 10}}, {7, {'b', 10}}},
       "\x1b[4;6H\x1b[92ma\x1b[C"
       "b\x1b[H"},
      {"a block is a blank in its colour", 10, 'o', {{5, {219, 12}}}, "\x1b[4;6H\x1b[101m \x1b[H"},
      {"a blank is written in the pen as it is", 0x1E, 'o', {{5, {' ', 0x17}}}, "\x1b[4;6H \x1b[H"},
      {"a blank's new foreground does not show", 0x1E, ' ', {{5, {' ', 0x1A}}}, ""},
      {"a blank's blinking does not show", 0x1E, ' ', {{5, {' ', 0x9E}}}, ""},
      {"a block over a blank of its colour does not show", 0x40, ' ', {{5, {219, 4}}}, ""},
  };
  for (const Case& c : cases) {
    // The final move goes home: the cursor stood at 0,0 before, after a write elsewhere.
    EXPECT_EQ(repaintBytes(c.attribute, c.changes, Mode::kSixteen, c.fill), c.bytes) << c.what;
  }
}

TEST(PainterBytesTest, EightColoursShowBrightAsBoldAndNoColoursUseReverse) {
  struct Case {
    const char* what;
    Mode mode;
    Cell cell;
    std::string_view bytes;
  };
  const Case cases[] = {
      {"a bright block with 8 colours is a bold blank in reverse video",
       Mode::kEight,
       {219, 12},
       "\x1b[4;6H\x1b[1;7;31m \x1b[H"},
      {"a dark block with 8 colours is a blank in its colour",
       Mode::kEight,
       {219, 4},
       "\x1b[4;6H\x1b[41m \x1b[H"},
      {"a background without colours is reverse video",
       Mode::kNone,
       {'x', 0x70},
       "\x1b[4;6H\x1b[7mx\x1b[H"},
      {"without colours a block is a blank in reverse video",
       Mode::kNone,
       {219, 7},
       "\x1b[4;6H\x1b[7m \x1b[H"},
      {"without colours a bright block is bold as well",
       Mode::kNone,
       {219, 14},
       "\x1b[4;6H\x1b[1;7m \x1b[H"},
      {"without colours a blank's background is reverse video, not bold",
       Mode::kNone,
       {' ', 0x1F},
       "\x1b[4;6H\x1b[7m \x1b[H"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repaintBytes(7, {{5, c.cell}}, c.mode), c.bytes) << c.what;
  }
}

// An edit at a typed number: a digit echoed, and taken back by Backspace.
TEST(PainterBytesTest, AnEchoIsOneByteAndABackspaceThree) {
  CellPainter painter(xtermCapabilities(), Mode::kSixteen, CellPainter::utf8Glyphs());
  Screen screen;
  screen.moveCursor(3, 10);
  screen.putAttrText("     ", 0x1E);  // the number's field
  screen.moveCursor(3, 10);
  std::string out;
  painter.paint(screen, out);
  screen.echo('1');  // the first digit sets the field's colours
  painter.paint(screen, out);
  screen.echo('3');
  out.clear();
  painter.paint(screen, out);
  EXPECT_EQ(out, "3");
  screen.eraseBack();
  out.clear();
  painter.paint(screen, out);
  EXPECT_EQ(out, "\b \b");
}

TEST(PainterBytesTest, TheLastCellOfAnEarlyWrappingTerminalIsWrittenWithMarginsOff) {
  CellPainter::Capabilities early = xtermCapabilities();
  early.wrapsLate = false;
  CellPainter::Capabilities noMarginControl = early;
  noMarginControl.marginsOff.clear();
  noMarginControl.marginsOn.clear();
  const std::string blanks(kColumns - 1, ' ');
  struct Case {
    const char* what;
    CellPainter::Capabilities capabilities;
    std::string lastRow;  // from the move to row 24 to the end
  };
  const Case cases[] = {
      {"margins can be turned off", early, "\x1b[25;1H" + blanks + "\x1b[?7l \x1b[?7h\x1b[25;1H"},
      {"margins stay on: the cell is left alone", noMarginControl, "\x1b[25;1H" + blanks + "\r"},
      {"the terminal wraps late", xtermCapabilities(), "\x1b[25;1H" + blanks + " \x1b[25;1H"},
  };
  for (const Case& c : cases) {
    CellPainter painter(c.capabilities, Mode::kNone, CellPainter::utf8Glyphs());
    Screen screen;
    std::string out;
    painter.paint(screen, out);
    // Only a scroll puts anything into the last cell: blanks in the attribute of (24, 0).
    screen.moveCursor(24, 0);
    screen.putAttrText(std::string(kColumns, 'x'), 0x70);
    out.clear();
    painter.paint(screen, out);
    const std::size_t lastRow = out.find("\x1b[25;1H");
    ASSERT_NE(lastRow, std::string::npos) << c.what;
    EXPECT_EQ(out.substr(lastRow), c.lastRow) << c.what;
  }
}

TEST(PainterBytesTest, RowsLeftOnTheNormalScreenAreWholeDownToTheLastGlyph) {
  CellPainter painter(xtermCapabilities(), Mode::kSixteen, CellPainter::utf8Glyphs());
  Screen screen;
  screen.moveCursor(0, 0);
  screen.putAttrText("ab  \n", 14);
  screen.putAttrText("\n", 7);
  screen.putAttrText("c", 10);
  screen.moveCursor(5, 0);
  std::string out;
  painter.paintRows(screen, out);
  // Every cell of rows 0-2 in its colours, the blanks black as the clear left them; rows 3 and
  // 4, below the last glyph, in the terminal's colours.
  EXPECT_EQ(out,
            "\x1b(B\x1b[m\x1b[39;49m\x1b[93;40m"
            "ab" +
                std::string(78, ' ') +
                "\x1b(B\x1b[m\x1b[39;49m\r\n"
                "\x1b[40m" +
                std::string(80, ' ') +
                "\x1b(B\x1b[m\x1b[39;49m\r\n"
                "\x1b[92;40m"
                "c" +
                std::string(79, ' ') + "\x1b(B\x1b[m\x1b[39;49m\r\n\r\n\r\n");
}

// Where the terminal clears in the pen's background, a new picture starts from a clear in its
// commonest background, and so does a change of most of the screen; a small change does not.
TEST(PainterClearTest, ClearsInThePicturesCommonestBackgroundWhereThatIsShorter) {
  CellPainter painter(capabilitiesWith({true, true}), Mode::kSixteen, CellPainter::utf8Glyphs());
  Screen blue;
  blue.putAttrText(std::string(kColumns * 24, ' '), 0x1E);  // the scroll leaves the last row
  blue.moveCursor(24, 0);
  blue.putAttrText(std::string(kColumns - 1, ' '), 0x1E);
  blue.moveCursor(3, 5);
  blue.putAttrText("x", 0x1E);
  std::string out;
  painter.paint(blue, out);
  // Cleared in blue: the one letter and the one black cell left, the corner, are written.
  EXPECT_EQ(out,
            "\x1b(B\x1b[m\x1b[39;49m\x1b[44m\x1b[H\x1b[2J\x1b[4;6H\x1b[93mx\x1b[25;80H"
            "\x1b[40m \x1b[4;7H\x1b[44m");
  Screen lettered = blue;
  lettered.moveCursor(10, 10);
  lettered.putAttrText("ab", 0x1E);
  out.clear();
  painter.paint(lettered, out);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << "a small change clears: " << out;
  Screen red;
  red.putAttrText(std::string(kColumns * kRows - 1, '\xdb'), 12);  // bright blocks
  red.moveCursor(0, 0);
  out.clear();
  painter.paint(red, out);
  EXPECT_TRUE(out.starts_with("\x1b[101m\x1b[H\x1b[2J")) << out;
  EXPECT_LT(out.size(), 40u) << out;
}

// In a window larger than the screen, what lies outside the 80x25 cells stays in the terminal's
// own colours after a clear in a colour.
TEST(PainterClearTest, OutsideTheCellsALargerWindowKeepsItsOwnColours) {
  CellPainter painter(capabilitiesWith({true, true}), Mode::kSixteen, CellPainter::utf8Glyphs());
  painter.setTerminalSize(30, 90);
  Emulator emulator(true, 30, 90);
  emulator.feed("\x1b[44m\x1b[2J");  // whatever was there, in a colour
  Screen blue;
  blue.putAttrText(std::string(kColumns * kRows - 1, ' '), 0x10);
  blue.moveCursor(0, 0);
  std::string out;
  painter.paint(blue, out);
  emulator.feed(out);
  for (int row = 0; row < 30; ++row) {
    for (int column = 0; column < 90; ++column) {
      const int background = emulator.at(row, column).background;
      const bool corner = row == kRows - 1 && column == kColumns - 1;  // black in the screen
      EXPECT_EQ(background, corner                             ? 0
                            : row < kRows && column < kColumns ? 4
                                                               : -1)
          << row << "," << column;
    }
  }
}

// A font's block glyph can spill a pixel into the cells beside it, which the emulator stands
// for by marks written behind the painter's back: where the blocks go, the next picture writes
// their cells and those around them again, so that no mark survives.
TEST(PainterBytesTest, WhereBlocksWereGlyphsTheCellsAroundThemAreWrittenAgain) {
  const Traits glyphBlocks{false,
                           false};  // 8 colours and no reverse video: bright blocks as glyphs
  CellPainter painter(capabilitiesWith(glyphBlocks), Mode::kEight, CellPainter::utf8Glyphs());
  Emulator emulator(true);
  std::mt19937 random(3);
  Screen sparkle;
  sparkle.putAttrText(std::string(kColumns * kRows - 1, ' '), 0x07);
  for (int block = 0; block < 300; ++block) {
    sparkle.moveCursor(static_cast<int>(random() % kRows), static_cast<int>(random() % 79));
    sparkle.putAttrText("\xdb", 9 + static_cast<std::uint8_t>(random() % 7));
  }
  sparkle.moveCursor(0, 0);
  std::string out;
  painter.paint(sparkle, out);
  emulator.feed(out);
  std::string marks =
      "\x1b"
      "7";  // the cursor and the pen kept, as the painter left them
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (sparkle.cell(row, column).character != 219) continue;
      for (const auto& [down, right] : {std::pair{0, -1}, {0, 1}, {-1, 0}, {1, 0}}) {
        const int r = row + down;
        const int c = column + right;
        if (r < 0 || r >= kRows || c < 0 || c >= kColumns || sparkle.cell(r, c).character == 219) {
          continue;
        }
        marks += "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H|";
      }
    }
  }
  emulator.feed(marks +
                "\x1b"
                "8");
  Screen next;
  next.moveCursor(10, 10);
  next.putAttrText("the next screen", 0x07);
  out.clear();
  painter.paint(next, out);
  emulator.feed(out);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      ASSERT_EQ(seen(emulator.at(row, column)),
                seen(expected(next.cell(row, column), Mode::kEight, true, glyphBlocks)))
          << row << "," << column;
    }
  }
}

// Handed over (to a child, or to the shell at the end): a cleared screen, and the pen, the
// character set and the cursor as the terminal's own, so that what the next writer sends
// shows in the terminal's colours and glyphs.
TEST(PainterHandOverTest, LeavesAClearedScreenAndTheTerminalsOwnPen) {
  for (const Mode mode : {Mode::kSixteen, Mode::kNone}) {
    CellPainter painter(xtermCapabilities(), mode, lineDrawingGlyphs());
    Emulator emulator(false);
    Screen screen;
    screen.putAttrText("\xc4\xc4 blinking and bright", 0x8F);
    screen.putAttrText("\xc4", 0x1E);  // ends in the line-drawing set, on blue
    std::string out;
    painter.paint(screen, out);
    painter.handOver(true, out);
    emulator.feed(out);
    emulator.feed("qx");
    const Shown plain{U'q', -1, -1, false, false, false};
    EXPECT_EQ(emulator.at(0, 0), plain);
    EXPECT_EQ(emulator.at(0, 1), (Shown{U'x', -1, -1, false, false, false}));
    for (int column = 2; column < kColumns; ++column) {
      EXPECT_EQ(emulator.at(0, column), (Shown{U' ', -1, -1, false, false, false})) << column;
    }
    EXPECT_EQ(emulator.cursor().row, 0);
    EXPECT_EQ(emulator.cursor().col, 2);
  }
}

// screen and its kin select the line-drawing set with a shift that means it only once enacs has
// designated it; whoever had the terminal meanwhile (a child, the shell) may designate another.
TEST(PainterBytesTest, LineDrawingSetIsDesignatedBeforeItIsSelectedAndAgainAfterAHandOver) {
  CellPainter::Capabilities shifting = xtermCapabilities();
  shifting.enableAlternateCharset = "\x1b(B\x1b)0";
  shifting.enterAlternateCharset = "\x0e";
  shifting.exitAlternateCharset = "\x0f";
  shifting.resetAttributes = "\x1b[m\x0f";
  CellPainter painter(shifting, Mode::kSixteen, lineDrawingGlyphs());
  Emulator emulator(false);
  Screen screen;
  screen.putAttrText("\xc4q\xc4", 0x1E);
  for (const char* before : {"", "\x1b)B"}) {  // at start; after another writer's designation
    std::string out;
    painter.paint(screen, out);
    emulator.feed(before);
    emulator.feed(out);
    EXPECT_EQ(emulator.at(0, 0).glyph, U'\u2500') << "after '" << before << "'";
    EXPECT_EQ(emulator.at(0, 1).glyph, U'q');
    EXPECT_EQ(emulator.at(0, 2).glyph, U'\u2500');
    out.clear();
    painter.handOver(false, out);
    emulator.feed(out);
    emulator.feed("\x1b)B");
  }
  // Once designated, it is not designated again for every change.
  std::string first;
  std::string again;
  CellPainter fresh(shifting, Mode::kSixteen, lineDrawingGlyphs());
  fresh.paint(screen, first);
  screen.moveCursor(0, 3);
  screen.putAttrText("\xc4", 0x1E);
  fresh.paint(screen, again);
  EXPECT_EQ(first.find(shifting.enableAlternateCharset),
            first.rfind(shifting.enableAlternateCharset));
  EXPECT_EQ(again.find(shifting.enableAlternateCharset), std::string::npos);
}

// The notice for a small window: light grey on black said as such, not the terminal's default
// colours, whatever pen the painter had.
TEST(PainterHandOverTest, NoticeIsLightGreyOnBlackInColoursOfItsOwn) {
  CellPainter painter(xtermCapabilities(), Mode::kSixteen, CellPainter::utf8Glyphs());
  Emulator emulator(true);
  Screen screen;
  screen.putAttrText("x", 0x1E);
  std::string out;
  painter.paint(screen, out);
  painter.paintNotice("small", "leave", out);
  emulator.feed(out);
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(emulator.at(0, column), (Shown{U"small"[column], 7, 0, false, false, false}));
    EXPECT_EQ(emulator.at(1, column), (Shown{U"leave"[column], 7, 0, false, false, false}));
  }
}

}  // namespace
}  // namespace veltrane
