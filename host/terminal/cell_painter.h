// Turning the cells of a screen into the bytes a terminal needs to show them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "host/terminal/ansi_move.h"

namespace veltrane {

// What the painter appends its bytes to: they are gathered in a buffer of its own and handed to
// the string in large pieces, as each append to a string is a call that costs more than the few
// bytes of a colour, a move or a glyph.
class PainterOutput {
 public:
  explicit PainterOutput(std::string& text) : text_(text) {}
  PainterOutput(const PainterOutput&) = delete;
  PainterOutput& operator=(const PainterOutput&) = delete;
  ~PainterOutput() { flush(); }

  void append(std::string_view bytes) {
    if (bytes.size() > kRoom - used_) {
      appendAfterFlush(bytes);
      return;
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  // The first length bytes of an array, copied whole where there is room for it: a copy of a
  // size known here, which needs no call.
  template <std::size_t kSize>
  void appendFirst(const std::array<char, kSize>& bytes, std::size_t length) {
    if (kRoom - used_ < kSize) {
      appendAfterFlush({bytes.data(), length});
      return;
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), kSize);
    used_ += length;
  }
  void append(const char* bytes, std::size_t length) { append(std::string_view(bytes, length)); }
  void push_back(char byte) {
    if (used_ == kRoom) flush();
    buffer_[used_++] = byte;
  }
  PainterOutput& operator+=(std::string_view bytes) {
    append(bytes);
    return *this;
  }
  PainterOutput& operator+=(char byte) {
    push_back(byte);
    return *this;
  }
  void flush() {
    text_.append(buffer_.data(), used_);
    used_ = 0;
  }

 private:
  void appendAfterFlush(std::string_view bytes) {
    flush();
    if (bytes.size() > kRoom) {
      text_.append(bytes);
    } else {
      std::memcpy(buffer_.data(), bytes.data(), bytes.size());
      used_ = bytes.size();
    }
  }

  static constexpr std::size_t kRoom = 4096;
  std::string& text_;
  std::array<char, kRoom> buffer_;  // written before it is read
  std::size_t used_ = 0;
};

// Turns the cells of a screen into the bytes that make a terminal show them; while the program
// has the terminal, nothing else writes cells, colours or the cursor. It sends only the
// cells that changed since the last paint, and for each only the parts of its colour that
// differ from the cell written before (ncurses would send foreground and background on every
// change, nearly doubling the traffic of the sparkle). It knows the terminal only through its
// terminfo strings, so it works, and is tested, without one.
//
// It paints what a person sees, not the cell's bytes: a blank shows only its background, so it
// is written in whatever pen the painter has when that pen's background is right, and a cell
// that looks as it did is not written again. A full block shows as a cell of its colour, which
// no font, character set or locale can spoil: where the terminal can give that colour to a
// background, the block goes out as a blank in it; elsewhere as a blank in reverse video, whose
// foreground (bold for the bright colours) fills the cell; as its glyph only where the terminal
// has neither. A font's glyph can spill pixels into the cells beside it, so when a block drawn
// as a glyph goes, its cell and the four around it are written again.
//
// A new picture, or one that changes most of the screen, starts from a cleared screen where the
// terminal clears in the pen's background (bce): cleared in the picture's commonest background,
// only the cells that differ from a blank in it are written.
class CellPainter {
 public:
  enum class ColourMode { kSixteen, kEight, kNone };

  // Terminfo strings without their padding, empty where the terminal has none; the
  // parameterised ones unexpanded.
  struct Capabilities {
    std::string cursorAddress;     // cup: required
    std::string cursorHome;        // home
    std::string columnAddress;     // hpa
    std::string cursorForward;     // cuf
    std::string cursorForward1;    // cuf1
    std::string cursorBackward;    // cub
    std::string cursorBackward1;   // cub1 (a backspace on most terminals)
    std::string cursorDown;        // cud
    std::string cursorDown1;       // cud1
    std::string cursorUp;          // cuu
    std::string cursorUp1;         // cuu1
    std::string rowAddress;        // vpa
    std::string carriageReturn;    // cr
    std::string clearScreen;       // clear
    std::string clearToLineEnd;    // el
    std::string clearToScreenEnd;  // ed
    std::string resetAttributes;   // sgr0
    std::string originalColours;   // op
    std::string setForeground;     // setaf, in ANSI colour numbers
    std::string setBackground;     // setab
    std::string setForegroundPc;   // setf, in the PC's colour numbers (older terminals)
    std::string setBackgroundPc;   // setb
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
    bool backColourErase = false;        // bce: a clear leaves the pen's background
    // Bold brightens the foreground only as the glyph's colour, not where reverse video makes it
    // the cell's: the Linux console. A bright block keeps its glyph there, which shows bright.
    bool boldDarkInReverse = false;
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
  // Appends the move to the top left cell, for something drawn from there over the cells (a
  // picture), after which the cursor is wherever that left it: the next paint moves it afresh.
  void moveHomeForPicture(std::string& out);
  // Appends to out what turns what the terminal shows into the screen, then the move to the
  // screen's cursor and the cursor's visibility and shape.
  void paint(const Screen& screen, std::string& out);
  // Paints the screen it painted last once more, every cell: for a terminal taken back while
  // the program waits for something else and has no screen at hand.
  void paintLastAgain(std::string& out);
  // Appends the rows above the screen's cursor for a terminal outside full-screen mode: down to
  // the last row that holds a glyph, each of the screen's 80 cells in its colours (the blanks
  // too, as a clear left them); then the rest as bare line ends, in the terminal's colours.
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
    std::int8_t foreground;
    std::int8_t background;
    bool bold;
    bool blink;
    bool reverse;
    // As its five bytes, each of which is one part.
    friend bool operator==(const Look& a, const Look& b) {
      return std::memcmp(&a, &b, sizeof(Look)) == 0;
    }
  };
  static_assert(sizeof(Look) == 5);
  static constexpr std::int8_t kNoColour = -1;
  static constexpr Look kPlain{kNoColour, kNoColour, false, false, false};  // after a reset
  Look lookOf(std::uint8_t attribute) const { return looks_[attribute]; }
  Look computeLook(std::uint8_t attribute) const;
  // What a cell is sent as: the character whose glyph goes out (a blank for a block shown as a
  // background), the look to set, and whether it is a blank, whose foreground and blink never
  // show.
  struct alignas(8) Appearance {
    std::uint8_t character;
    Look look;
    bool blank;
  };
  Appearance appearanceOf(const Cell& cell) const {
    if (blankGlyph_[cell.character]) {
      Appearance shown = blankShown_[cell.attribute];
      shown.character = cell.character;
      return shown;
    }
    if (cell.character == 219) return blockShown_[cell.attribute];
    return {cell.character, looks_[cell.attribute], false};
  }
  Appearance computeAppearance(const Cell& cell) const;
  // Where the terminal clears in the pen's background: the cell, as the screen holds cells,
  // that looks like what a clear in the picture's commonest background leaves, when clearing in
  // it and writing the cells that differ looks shorter than writing those that differ from what
  // is shown (always, where nothing is known of the terminal).
  // write is set to the cells to write: after the clear those that differ from a blank in it,
  // else, where the terminal's content is known, those that do not look as it shows them.
  using Marks = std::array<bool, kRows * kColumns>;
  std::optional<Cell> clearFor(const Screen& screen, Marks& write) const;
  // Clears the terminal in the look of the cell (nullopt: in the terminal's own colours), and
  // what lies outside the 80x25 cells of a larger one in the terminal's own colours; no cell then
  // holds a block drawn as a glyph.
  void clearAs(std::optional<Cell> cell, PainterOutput& out);
  // Whether the two cells look alike, or a pen shows the appearance as it is.
  bool looksAlike(const Cell& a, const Cell& b) const;
  // A number that two cells share exactly where they look alike, from tables made at start.
  std::uint32_t seenCode(const Cell& cell) const;
  static constexpr std::uint32_t kGlyphCode = 1u << 24;
  static std::uint32_t computeSeenCode(const Appearance& shown, std::uint8_t lookId);
  bool penShows(const Look& pen, const Appearance& appearance) const;
  void resetPen(PainterOutput& out);
  void setLook(const Look& look, PainterOutput& out);
  // Sets the pen for the appearance: for a blank, the pen as it is with the background changed.
  void setPenFor(const Appearance& appearance, PainterOutput& out);
  // Whether the cells [from, to) of a row can be written again as they are with the pen as it
  // is, which can be shorter than moving over them.
  bool canRewrite(const Screen& screen, int row, int from, int to) const;
  void putGlyph(std::uint8_t character, PainterOutput& out) {
    const Glyph& glyph = glyphs_[character];
    if (!usesAlternateCharset_) {
      out.appendFirst(glyph.bytes, glyph.length);
    } else {
      putGlyphOfSets(character, out);
    }
  }
  // The same where the terminal's character sets are switched.
  void putGlyphOfSets(std::uint8_t character, PainterOutput& out);
  void moveTo(int row, int column, const Screen& screen, PainterOutput& out);
  // The same move where every parameterised move is of the ANSI form: the candidates weighed by
  // their lengths, and only the one chosen written.
  void moveByLengths(int row, int column, const Screen& screen, PainterOutput& out);
  // The moves that moveByLengths weighs, as relativeMove, horizontalMove and verticalMove make
  // them: in the same order, each kept only where shorter than those before it.
  enum class Vertical : std::uint8_t { kNone, kAddress, kDownSteps, kDown, kUpSteps, kUp };
  enum class Horizontal : std::uint8_t {
    kNone,
    kAddress,
    kReturn,
    kForwardSteps,
    kForward,
    kBackwardSteps,
    kBackward,
    kReturnForwardSteps,
    kReturnForward
  };
  // The shortest of the moves of a kind to a place or by a distance, and its length in bytes.
  template <typename Way>
  struct ShortestMove {
    std::uint8_t length = 0;
    Way way{};
    bool found = false;
    void keepShorter(bool available, std::size_t bytes, Way candidate) {
      if (available && (!found || bytes < length)) {
        *this = {static_cast<std::uint8_t>(bytes), candidate, true};
      }
    }
    void keepShorter(const ShortestMove& other) {
      if (other.found && (!found || other.length < length)) *this = other;
    }
  };
  // Weighs, once, the moves to each row and column and by each distance within the screen.
  void weighMoves();
  // Writes the unchanged cells of the cursor's row up to the column, where that is shorter than
  // a move of moveBytes and the pen shows them as they are. Whether it did.
  bool rewriteTo(int row, int column, const Screen& screen, std::size_t moveBytes,
                 PainterOutput& out);
  // The shortest relative move from the cursor to (row, column), made of the terminal's
  // vertical and horizontal moves; false where it has none that reach.
  bool relativeMove(int row, int column, MoveBytes& out) const;
  bool horizontalMove(int from, int to, MoveBytes& out) const;
  bool verticalMove(int from, int to, MoveBytes& out) const;
  // A cursor move with its parameters; false where the terminal has no such move.
  bool format(const AnsiMove& fast, const std::string& format, int first, int second,
              MoveBytes& out) const;
  void showCursorOf(const Screen& screen, PainterOutput& out);
  void useNormalCharset(PainterOutput& out);
  // The pen reset where it is not known to be, and the normal character set.
  void releasePen(PainterOutput& out);
  // Writes one cell at its place; the corner is the bottom-right one of a terminal that scrolls
  // when it is written.
  void paintCell(int row, int column, bool corner, const Screen& screen, PainterOutput& out);

  Capabilities capabilities_;
  ColourMode mode_;
  GlyphTable glyphs_;
  bool usesAlternateCharset_ = false;
  std::size_t shortestGlyph_ = 4;          // in bytes
  bool resetLeavesNormalCharset_ = false;  // sgr0 holds rmacs, as xterm's does
  // Worked out once: every cell of every picture asks for them, some three times.
  std::array<Look, 256> looks_{};
  std::array<bool, 256> blankGlyph_{};  // the glyph is a plain blank, not from another set
  // How a blank (any character whose glyph is one) and a full block of each attribute are sent.
  std::array<Appearance, 256> blankShown_{};
  std::array<Appearance, 256> blockShown_{};
  bool reverseBlocks_ = false;  // blocks without their colour as a background: reverse
  bool colouredClear_ = false;  // clears in the pen's background (bce, colours)
  // Each cell's colour key: a plain blank's background (0-15) as a clear leaves it, or
  // kNotClearable and above; by the kind of its character (0 a blank, 1 the block, 2 any other),
  // then its attribute.
  static constexpr int kNotClearable = 16;
  std::array<std::uint8_t, 256> characterKind_{};
  std::array<std::int16_t, 3 * 256> cellKey_{};
  std::array<std::uint8_t, 256> lookId_{};      // the first attribute of the same look
  std::array<std::uint32_t, 256> blankSeen_{};  // seenCode of a blank, and of a block
  std::array<std::uint32_t, 256> blockSeen_{};
  std::array<std::string, 16> foregrounds_;
  std::array<std::string, 16> backgrounds_;  // 8-15 only with 16 colours
  // The same in arrays of a fixed size, where every one fits.
  struct ColourBytes {
    std::array<char, 16> bytes{};
    std::uint8_t length = 0;
  };
  std::array<ColourBytes, 16> foregroundBytes_{};
  std::array<ColourBytes, 16> backgroundBytes_{};
  bool coloursFit_ = false;
  // Which of the strings setLook joins is one rendition with numbers (ESC [ n ; n m), which can
  // be merged with others into one.
  std::array<bool, 16> foregroundMerges_{};
  std::array<bool, 16> backgroundMerges_{};
  bool boldMerges_ = false;
  bool blinkMerges_ = false;
  bool reverseMerges_ = false;
  std::string reset_;  // sgr0, and op where colours are used
  // The moves, prepared once: unusable where a format is not of the ANSI form and needs the
  // terminfo library.
  AnsiMove address_;
  AnsiMove columnAddress_;
  AnsiMove forward_;
  AnsiMove backward_;
  AnsiMove down_;
  AnsiMove up_;
  AnsiMove rowAddress_;
  bool ansiMoves_ = false;  // every move there is of the ANSI form: moveByLengths
  // Its moves, weighed at start: to each row (by vpa), down and up by each number of rows, to
  // each column (hpa, or cr to the first), forward and back by each number of columns, and to
  // each column from the left margin (cr, then forward). The cursor is never beyond the column
  // after the screen's last.
  std::array<ShortestMove<Vertical>, kRows> toRow_{};
  std::array<ShortestMove<Vertical>, kRows> downBy_{};
  std::array<ShortestMove<Vertical>, kRows> upBy_{};
  std::array<ShortestMove<Horizontal>, kColumns + 1> toColumn_{};
  std::array<ShortestMove<Horizontal>, kColumns + 1> forwardBy_{};
  std::array<ShortestMove<Horizontal>, kColumns + 1> backwardBy_{};
  std::array<ShortestMove<Horizontal>, kColumns + 1> fromReturn_{};
  int lines_ = kRows;
  int columns_ = kColumns;

  // The screen painted last: what the terminal shows, cell for cell, while screenKnown_.
  Screen shown_;
  bool screenKnown_ = false;
  // Which cells hold a block drawn as a glyph, whose pixels may have spilled around it.
  std::array<bool, kRows * kColumns> glyphBlock_{};
  bool anyGlyphBlock_ = false;  // since the last clear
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
