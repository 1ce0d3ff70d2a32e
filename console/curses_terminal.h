// The real terminal, on ncursesw: draws the 80x25 cells at the top left of the terminal and
// reads keys from standard input.
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal.h"

struct screen;  // ncurses' SCREEN

namespace veltrane {

// Turns the cells of a screen into the bytes that make a terminal show them. It sends only the
// cells that changed since the last paint, and for each only the parts of its colour that
// differ from the cell written before (ncurses would send foreground and background on every
// change, nearly doubling the traffic of the sparkle). It knows the terminal only through its
// terminfo strings, so it works, and is tested, without one.
class CellPainter {
 public:
  enum class ColourMode { kSixteen, kEight, kNone };

  // Terminfo strings, empty where the terminal has none; the parameterised ones unexpanded.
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
    std::string enterAlternateCharset;  // smacs
    std::string exitAlternateCharset;   // rmacs
    std::string marginsOff;             // rmam
    std::string marginsOn;              // smam
    bool autoMargins = false;           // am: writing the last column moves to the next row
    bool wrapsLate = false;             // xenl: ...only when the next character comes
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
  // The terminal's content is not known (at start, after a resize or a child): the next paint
  // clears it and writes every cell.
  void forgetScreen() { screenKnown_ = false; }
  // Appends to out what turns what the terminal shows into the screen, then the move to the
  // screen's cursor.
  void paint(const Screen& screen, std::string& out);
  // Appends the rows above the screen's cursor, each up to its last non-blank cell and ended by
  // a carriage return and a line feed, for a terminal outside full-screen mode.
  void paintRows(const Screen& screen, std::string& out);
  // Appends what puts the terminal's pen back to normal, before anything else writes to it.
  void releasePen(std::string& out);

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
  std::string reset_;    // sgr0, and op where colours are used
  std::string scratch_;  // a move being priced
  int lines_ = kRows;
  int columns_ = kColumns;

  Screen shown_;
  bool screenKnown_ = false;
  Look pen_{};
  bool penKnown_ = false;  // false: whatever the terminal had, reset before use
  int charset_ = -1;       // -1 unknown, 0 normal, 1 alternate
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool cursorKnown_ = false;
};

class CursesTerminal final : public Terminal {
 public:
  // Starts curses on standard output. On failure (no terminal on output, TERM unset or
  // unknown, a terminal that cannot address the cursor) returns null and sets error to one
  // line for the user; nothing has been written to the terminal then.
  static std::unique_ptr<CursesTerminal> open(std::string& error);
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void present(const Screen& screen) override;
  int readKey(const Screen& screen) override;
  bool typed() const override { return typed_; }
  void suspend(const Screen& screen) override;
  void resume() override;

  // Ends curses and leaves the rows above the cursor of the screen on the normal screen, in
  // their colours, with the terminal's cursor on the row after them.
  void closeLeaving(const Screen& screen);
  // Ends curses: modes, colours, the normal screen and a visible cursor as they were. Safe to
  // call more than once; the destructor calls it.
  void restore();

 private:
  CursesTerminal() = default;
  bool start(std::string& error);
  void installSignalHandlers();
  void restoreSignalHandlers();
  // Arms the crash handlers with what they need to put the terminal back.
  void prepareCrashRestore(bool haveModes);
  void throwIfSignalled() const;
  void handleResize();
  void drawNotice();
  // Sends what the painter appended to out, and empties it.
  void send(std::string& out);
  void setCursorShape(bool underline);
  enum class Wake { kTimeout, kInput, kOther };
  static constexpr int kNoKeyYet = -3;
  // Waits for input (when watched), a signal or a resize.
  Wake waitForInput(int timeoutMs, bool watchInput);
  void drainWakePipe();
  void fillInput();
  // A key from the bytes read so far, or kNoKeyYet.
  int nextBufferedKey();
  void writeRaw(const char* text) const;
  void writeBytes(std::string_view bytes) const;

  struct screen* curses_ = nullptr;
  bool active_ = false;
  bool typed_ = true;
  bool utf8_ = true;
  CellPainter::ColourMode colours_ = CellPainter::ColourMode::kNone;
  bool tooSmall_ = false;
  bool shapeSet_ = false;
  bool crashHandlersInstalled_ = false;
  int shownCursor_ = -1;  // -1 unknown, 0 hidden, 1 shown
  int escapeDelayMs_ = 50;
  int inputFd_ = 0;
  bool endOfInput_ = false;
  KeyDecoder decoder_;
  std::unique_ptr<CellPainter> painter_;
  std::string output_;           // reserved at start, so that painting allocates nothing
  std::string underlineCursor_;  // Ss with the PC's blinking underline, made at start
  std::array<std::uint8_t, 256> input_{};
  std::size_t inputAt_ = 0;
  std::size_t inputLength_ = 0;
  std::array<int, 2> wakePipe_{-1, -1};
  std::array<struct sigaction, 5> oldActions_{};
  std::array<struct sigaction, 5> oldCrashActions_{};
  struct sigaction oldStopAction_ {};
};

}  // namespace veltrane
