// Turning the cells of a screen into the bytes a terminal needs to show them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "host/move_format.h"

namespace veltrane {

// Turns the cells of a screen into the bytes that make a terminal show them; while the program
// has the terminal, nothing else writes cells, colours or the cursor. It sends only the
// cells that changed since the last paint, and for each only the parts of its colour that
// differ from the cell written before (ncurses would send foreground and background on every
// change, nearly doubling the traffic of the sparkle). It knows the terminal only through its
// terminfo strings, so it works, and is tested, without one.
class CellPainter {
 public:
  enum class ColourMode { kSixteen, kEight, kNone };

  // Terminfo strings without their padding, empty where the terminal has none; the
  // parameterised ones unexpanded.
  struct Capabilities {
    std::string cursorAddress;    // cup: required
    std::string cursorHome;       // home
    std::string columnAddress;    // hpa
    std::string cursorForward;    // cuf
    std::string clearScreen;      // clear
    std::string resetAttributes;  // sgr0
    std::string originalColours;  // op
    std::string setForeground;    // setaf, in ANSI colour numbers
    std::string setBackground;    // setab
    std::string setForegroundPc;  // setf, in the PC's colour numbers (older terminals)
    std::string setBackgroundPc;  // setb
    std::string bold;
    std::string blink;
    std::string reverse;
    std::string enableAlternateCharset;  // enacs: makes smacs select the line-drawing set
    std::string enterAlternateCharset;   // smacs
    std::string exitAlternateCharset;    // rmacs
    std::string marginsOff;              // rmam
    std::string marginsOn;               // smam
    std::string hideCursor;              // civis
    std::string showCursor;              // cnorm
    std::string underlineCursor;         // Ss, expanded with the PC's blinking underline
    std::string resetCursorShape;        // Se
    bool autoMargins = false;            // am: writing the last column moves to the next row
    bool wrapsLate = false;              // xenl: ...only when the next character comes
  };

  // How a code page 437 byte is sent: its bytes, and whether in the alternate character set.
  struct Glyph {
    std::array<char, 4> bytes{};
    std::uint8_t length = 0;
    bool alternate = false;
  };
  using GlyphTable = std::array<Glyph, 256>;
  // Every byte as the UTF-8 of its Unicode glyph.
  static GlyphTable utf8Glyphs();

  CellPainter(const Capabilities& capabilities, ColourMode mode, const GlyphTable& glyphs);

  // The terminal's size in rows and columns (at least 25 by 80 when paint is called).
  void setTerminalSize(int height, int width);
  // Something else has had the terminal (at start, after a resize or a child): nothing of its
  // content, pen, character set or cursor is assumed. The next paint clears it, sets colours
  // and attributes afresh and writes every cell.
  void forgetScreen();
  // Appends to out what turns what the terminal shows into the screen, then the move to the
  // screen's cursor and the cursor's visibility and shape.
  void paint(const Screen& screen, std::string& out);
  // Paints the screen it painted last once more, every cell: for a terminal taken back while
  // the program waits for something else and has no screen at hand.
  void paintLastAgain(std::string& out);
  // Appends the rows above the screen's cursor, each up to its last non-blank cell and ended by
  // a carriage return and a line feed, for a terminal outside full-screen mode.
  void paintRows(const Screen& screen, std::string& out);
  // Appends what clears the terminal and shows the lines from its top left in light grey on
  // black, for a terminal too small for the screen; the next paint writes every cell.
  void paintNotice(std::string_view first, std::string_view second, std::string& out);
  // Appends what hands the terminal to another writer (a child, or the shell after the end): the
  // pen reset, the normal character set, the terminal's own cursor shape, a cleared screen with
  // the cursor at the top left, shown or hidden. Then forgets the terminal's state.
  void handOver(bool showCursor, std::string& out);

 private:
  // What the terminal is told for one attribute byte. Colours are terminal colour numbers,
  // kNoColour where none is set.
  struct Look {
    int foreground;
    int background;
    bool bold;
    bool blink;
    bool reverse;
    friend bool operator==(const Look&, const Look&) = default;
  };
  static constexpr int kNoColour = -1;
  static constexpr Look kPlain{kNoColour, kNoColour, false, false, false};  // after a reset
  Look lookOf(std::uint8_t attribute) const;
  void resetPen(std::string& out);
  void setLook(const Look& look, std::string& out);
  // Whether the cells [from, to) of a row can be written again as they are with the pen as it
  // is, which can be shorter than moving over them.
  bool canRewrite(const Screen& screen, int row, int from, int to) const;
  void putGlyph(std::uint8_t character, std::string& out);
  void moveTo(int row, int column, const Screen& screen, std::string& out);
  // A cursor move with its parameters; false where the terminal has no such move.
  bool format(const MoveFormat& fast, const std::string& format, int first, int second,
              MoveBytes& out) const;
  void showCursorOf(const Screen& screen, std::string& out);
  void useNormalCharset(std::string& out);
  // The pen reset where it is not known to be, and the normal character set.
  void releasePen(std::string& out);
  // Writes one cell at its place, minding the bottom-right corner of terminals that scroll
  // when it is written.
  void paintCell(int row, int column, const Screen& screen, std::string& out);

  Capabilities capabilities_;
  ColourMode mode_;
  GlyphTable glyphs_;
  bool usesAlternateCharset_ = false;
  bool resetLeavesNormalCharset_ = false;  // sgr0 holds rmacs, as xterm's does
  std::array<std::string, 16> foregrounds_;
  std::array<std::string, 8> backgrounds_;
  std::string reset_;  // sgr0, and op where colours are used
  // The moves, prepared once: unusable where a format needs the terminfo library.
  MoveFormat address_;
  MoveFormat columnAddress_;
  MoveFormat forward_;
  int lines_ = kRows;
  int columns_ = kColumns;

  Screen shown_;
  bool screenKnown_ = false;
  Look pen_{};
  bool penKnown_ = false;        // false: whatever the terminal had, reset before use
  int charset_ = -1;             // -1 unknown, 0 normal, 1 alternate
  bool charsetEnabled_ = false;  // enacs sent since the terminal was last forgotten
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool cursorKnown_ = false;
  int cursorShown_ = -1;  // -1 unknown, 0 hidden, 1 shown
  bool shapeSet_ = false;
};

}  // namespace veltrane
