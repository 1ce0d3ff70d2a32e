#include "host/cell_painter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

#include "console/cp437.h"
#include "console/utf8.h"

namespace veltrane {

namespace {

// A move prepared for expanding without the terminfo library, where that gives what the library
// gives at a few telling places; otherwise an unusable one, and the library expands the move.
MoveFormat prepared(const std::string& format) {
  MoveFormat move(format);
  if (!move.usable()) return move;
  static constexpr std::array<std::array<int, 2>, 8> kProbes = {
      {{0, 0}, {0, 1}, {1, 0}, {9, 9}, {10, 10}, {12, 40}, {24, 79}, {99, 199}}};
  MoveBytes bytes;
  for (const auto& [first, second] : kProbes) {
    const char* expected = tiparm(format.c_str(), first, second);
    if (expected == nullptr || !move.expand(first, second, bytes) || bytes.view() != expected) {
      return MoveFormat();
    }
  }
  return move;
}

// A string that needs no parameters, as a move.
bool literalMove(const std::string& text, MoveBytes& out) {
  if (text.empty() || text.size() > out.bytes.size()) return false;
  std::memcpy(out.bytes.data(), text.data(), text.size());
  out.length = text.size();
  return true;
}

// PC colour numbers (blue is 1, red is 4) to curses' (red is 1, blue is 4).
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

// A parameterised terminfo string expanded, or null when it cannot be.
const char* expand(const std::string& format, int first) {
  return format.empty() ? nullptr : tiparm(format.c_str(), first);
}
const char* expand(const std::string& format, int first, int second) {
  return format.empty() ? nullptr : tiparm(format.c_str(), first, second);
}

// The PC's colour number of a terminal colour number: the same swap as kCursesColour.
int pcColour(int colour) {
  return kCursesColour[static_cast<std::size_t>(colour & 7)] + (colour & 8);
}

}  // namespace

CellPainter::GlyphTable CellPainter::utf8Glyphs() {
  GlyphTable table{};
  for (int code = 0; code < 256; ++code) {
    const char32_t point = cp437ToUnicode(static_cast<std::uint8_t>(code));
    Glyph& glyph = table[static_cast<std::size_t>(code)];
    std::string bytes;
    appendUtf8(bytes, point);
    std::copy(bytes.begin(), bytes.end(), glyph.bytes.begin());
    glyph.length = static_cast<std::uint8_t>(bytes.size());
  }
  return table;
}

CellPainter::CellPainter(const Capabilities& capabilities, ColourMode mode,
                         const GlyphTable& glyphs)
    : capabilities_(capabilities), mode_(mode), glyphs_(glyphs) {
  for (const Glyph& glyph : glyphs_) {
    usesAlternateCharset_ = usesAlternateCharset_ || glyph.alternate;
  }
  const auto colourString = [](const std::string& ansi, const std::string& pc, int colour) {
    const char* text = ansi.empty() ? expand(pc, pcColour(colour)) : expand(ansi, colour);
    return text == nullptr ? std::string() : std::string(text);
  };
  for (int colour = 0; colour < 16; ++colour) {
    foregrounds_[static_cast<std::size_t>(colour)] =
        colourString(capabilities_.setForeground, capabilities_.setForegroundPc, colour);
  }
  for (int colour = 0; colour < 8; ++colour) {
    backgrounds_[static_cast<std::size_t>(colour)] =
        colourString(capabilities_.setBackground, capabilities_.setBackgroundPc, colour);
  }
  reset_ = capabilities_.resetAttributes;
  if (mode_ != ColourMode::kNone) reset_ += capabilities_.originalColours;
  const std::string& normalCharset = capabilities_.exitAlternateCharset;
  resetLeavesNormalCharset_ =
      !normalCharset.empty() && reset_.find(normalCharset) != std::string::npos;
  // tiparm keeps a copy of each format it is given the first time: where a move is left to
  // it, that happens now, while the moves are prepared, rather than at some later move.
  address_ = prepared(capabilities_.cursorAddress);
  columnAddress_ = prepared(capabilities_.columnAddress);
  forward_ = prepared(capabilities_.cursorForward);
}

void CellPainter::setTerminalSize(int height, int width) {
  lines_ = height;
  columns_ = width;
}

// The one table of colours: how an attribute byte shows on this terminal.
CellPainter::Look CellPainter::lookOf(std::uint8_t attribute) const {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const bool blink = (attribute & 0x80) != 0;
  const bool bright = (foreground & 8) != 0;
  const int ansiForeground = kCursesColour[static_cast<std::size_t>(foreground & 7)];
  const int ansiBackground = kCursesColour[static_cast<std::size_t>(background)];
  switch (mode_) {
    case ColourMode::kSixteen:
      return {ansiForeground + (bright ? 8 : 0), ansiBackground, false, blink, false};
    case ColourMode::kEight:
      return {ansiForeground, ansiBackground, bright, blink, false};
    case ColourMode::kNone:
      break;
  }
  return {kNoColour, kNoColour, bright, blink, background != 0};
}

void CellPainter::resetPen(std::string& out) {
  out += reset_;
  pen_ = kPlain;
  penKnown_ = true;
  if (usesAlternateCharset_) charset_ = resetLeavesNormalCharset_ ? 0 : -1;
}

void CellPainter::setLook(const Look& look, std::string& out) {
  if (penKnown_ && look == pen_) return;
  // Terminals have no portable way to turn one attribute off: start from a reset pen.
  if (!penKnown_ || (pen_.bold && !look.bold) || (pen_.blink && !look.blink) ||
      (pen_.reverse && !look.reverse)) {
    resetPen(out);
  }
  if (look.bold && !pen_.bold) out += capabilities_.bold;
  if (look.blink && !pen_.blink) out += capabilities_.blink;
  if (look.reverse && !pen_.reverse) out += capabilities_.reverse;
  if (look.foreground != pen_.foreground && look.foreground != kNoColour) {
    out += foregrounds_[static_cast<std::size_t>(look.foreground)];
  }
  if (look.background != pen_.background && look.background != kNoColour) {
    out += backgrounds_[static_cast<std::size_t>(look.background)];
  }
  pen_ = look;
}

void CellPainter::putGlyph(std::uint8_t character, std::string& out) {
  const Glyph& glyph = glyphs_[character];
  if (usesAlternateCharset_) {
    const int wanted = glyph.alternate ? 1 : 0;
    if (charset_ != wanted) {
      // Terminals such as screen select the line-drawing set with smacs only once enacs has
      // designated it, and anyone who had the terminal meanwhile may have designated another.
      if (wanted == 1 && !charsetEnabled_) {
        out += capabilities_.enableAlternateCharset;
        charsetEnabled_ = true;
      }
      out += wanted == 1 ? capabilities_.enterAlternateCharset : capabilities_.exitAlternateCharset;
      charset_ = wanted;
    }
  }
  out.append(glyph.bytes.data(), glyph.length);
}

bool CellPainter::canRewrite(const Screen& screen, int row, int from, int to) const {
  for (int column = from; column < to; ++column) {
    const Cell& cell = screen.cell(row, column);
    if (!(lookOf(cell.attribute) == pen_)) return false;
    if (usesAlternateCharset_ && (glyphs_[cell.character].alternate ? 1 : 0) != charset_) {
      return false;
    }
  }
  return penKnown_;
}

bool CellPainter::format(const MoveFormat& fast, const std::string& text, int first, int second,
                         MoveBytes& out) const {
  if (text.empty()) return false;
  if (fast.usable()) return fast.expand(first, second, out);
  const char* expanded = tiparm(text.c_str(), first, second);
  return expanded != nullptr && literalMove(expanded, out);
}

void CellPainter::moveTo(int row, int column, const Screen& screen, std::string& out) {
  if (cursorKnown_ && cursorRow_ == row && cursorColumn_ == column) return;
  MoveBytes best;
  if (!format(address_, capabilities_.cursorAddress, row, column, best)) {
    // Longer than any move should be: left to the library as it is.
    if (const char* address = expand(capabilities_.cursorAddress, row, column)) out += address;
    best.length = 0;
  }
  MoveBytes candidate;
  const auto keepShorter = [&best, &candidate](bool available) {
    if (available && candidate.length < best.length) best = candidate;
  };
  if (row == 0 && column == 0) keepShorter(literalMove(capabilities_.cursorHome, candidate));
  if (cursorKnown_ && cursorRow_ == row) {
    keepShorter(format(columnAddress_, capabilities_.columnAddress, column, 0, candidate));
    if (column > cursorColumn_) {
      keepShorter(
          format(forward_, capabilities_.cursorForward, column - cursorColumn_, 0, candidate));
      // Writing the unchanged cells between can be shorter than any move.
      constexpr int kLongestRewrite = 8;
      if (column - cursorColumn_ <= kLongestRewrite &&
          canRewrite(screen, row, cursorColumn_, column)) {
        std::size_t bytes = 0;
        for (int at = cursorColumn_; at < column; ++at) {
          bytes += glyphs_[screen.cell(row, at).character].length;
        }
        if (bytes < best.length) {
          for (int at = cursorColumn_; at < column; ++at) {
            putGlyph(screen.cell(row, at).character, out);
          }
          cursorColumn_ = column;
          return;
        }
      }
    }
  }
  out.append(best.view());
  cursorRow_ = row;
  cursorColumn_ = column;
  cursorKnown_ = true;
}

void CellPainter::paintCell(int row, int column, const Screen& screen, std::string& out) {
  // Where writing the last cell of the terminal scrolls it, that cell is written with the
  // margins off, or not at all.
  const bool corner = row == lines_ - 1 && column == columns_ - 1 && capabilities_.autoMargins &&
                      !capabilities_.wrapsLate;
  if (corner && (capabilities_.marginsOff.empty() || capabilities_.marginsOn.empty())) return;
  moveTo(row, column, screen, out);
  const Cell& cell = screen.cell(row, column);
  setLook(lookOf(cell.attribute), out);
  if (corner) out += capabilities_.marginsOff;
  putGlyph(cell.character, out);
  if (corner) out += capabilities_.marginsOn;
  if (column + 1 < columns_) {
    cursorColumn_ = column + 1;
  } else {
    cursorKnown_ = false;  // at the right margin, or on the next row
  }
}

void CellPainter::paint(const Screen& screen, std::string& out) {
  if (!screenKnown_) {
    // Cleared in the terminal's own colours, as the terminal was found.
    if (!penKnown_ || !(pen_ == kPlain)) resetPen(out);
    out += capabilities_.clearScreen;
    // terminfo's clear also homes the cursor.
    cursorRow_ = 0;
    cursorColumn_ = 0;
    cursorKnown_ = !capabilities_.clearScreen.empty();
  }
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (!screenKnown_ || screen.cell(row, column) != shown_.cell(row, column)) {
        paintCell(row, column, screen, out);
      }
    }
  }
  shown_ = screen;
  screenKnown_ = true;
  moveTo(screen.cursorRow(), screen.cursorColumn(), screen, out);
  showCursorOf(screen, out);
}

void CellPainter::paintLastAgain(std::string& out) {
  const Screen last = shown_;  // paint keeps what it is given, which must not be its own
  forgetScreen();
  paint(last, out);
}

void CellPainter::showCursorOf(const Screen& screen, std::string& out) {
  const int visible = screen.cursorVisible() ? 1 : 0;
  if (visible != cursorShown_) {
    out += visible == 1 ? capabilities_.showCursor : capabilities_.hideCursor;
  }
  // Terminals that can set the cursor's shape show the PC's blinking underline cursor while
  // the program shows its cursor, and their own shape again when it hands the terminal over.
  if (visible == 1 && cursorShown_ != 1 && !capabilities_.underlineCursor.empty()) {
    out += capabilities_.underlineCursor;
    shapeSet_ = true;
  }
  cursorShown_ = visible;
}

void CellPainter::forgetScreen() {
  screenKnown_ = false;
  penKnown_ = false;
  charset_ = -1;
  charsetEnabled_ = false;
  cursorKnown_ = false;
  cursorShown_ = -1;
}

void CellPainter::paintRows(const Screen& screen, std::string& out) {
  for (int row = 0; row < screen.cursorRow(); ++row) {
    int end = kColumns;
    while (end > 0 && screen.cell(row, end - 1).character == ' ') --end;
    for (int column = 0; column < end; ++column) {
      const Cell& cell = screen.cell(row, column);
      setLook(lookOf(cell.attribute), out);
      putGlyph(cell.character, out);
    }
    if (!(pen_ == kPlain)) resetPen(out);  // the rest of the row in the terminal's colours
    out += "\r\n";
  }
  releasePen(out);
}

void CellPainter::paintNotice(std::string_view first, std::string_view second, std::string& out) {
  setLook(lookOf(kNormalAttribute), out);  // light grey on black, said as such, not left to a reset
  useNormalCharset(out);
  out += capabilities_.clearScreen;
  out += first;
  MoveBytes move;
  if (format(address_, capabilities_.cursorAddress, 1, 0, move)) out.append(move.view());
  out += second;
  screenKnown_ = false;
  cursorKnown_ = false;
}

void CellPainter::useNormalCharset(std::string& out) {
  if (usesAlternateCharset_ && charset_ != 0) {
    out += capabilities_.exitAlternateCharset;
    charset_ = 0;
  }
}

void CellPainter::releasePen(std::string& out) {
  if (!penKnown_ || !(pen_ == kPlain)) resetPen(out);
  useNormalCharset(out);
}

void CellPainter::handOver(bool showCursor, std::string& out) {
  releasePen(out);
  if (shapeSet_) {
    out += capabilities_.resetCursorShape;
    shapeSet_ = false;
  }
  out += capabilities_.clearScreen;
  out += showCursor ? capabilities_.showCursor : capabilities_.hideCursor;
  forgetScreen();
}

}  // namespace veltrane
