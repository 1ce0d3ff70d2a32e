/*
 * Turns a Screen into terminal bytes appended to a string, redrawing the cells that differ from
 * the screen painted last. paint goes through the cells in row order and hands each changed one to
 * paintCell, which moves the cursor, sets the look and writes the glyph; paintRows writes plain
 * lines instead, without cursor addressing. All of them share a record of the terminal's state:
 * cursor, pen, character set and shown screen. Each part of it can be unknown, and is then set
 * afresh rather than relied on. The record holds only while nothing else writes to the terminal.
 */
#include "console/cell_painter.h"

#include <cstring>
#include <string_view>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

#include "console/cp437.h"

namespace veltrane {

namespace {

// PC colour numbers (blue is 1, red is 4) to curses' (red is 1, blue is 4).
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

// A parameterised terminfo string expanded, or null when it cannot be.
const char* expand(const std::string& format, int first) {
  // tiparm's result lies in a buffer that its next call overwrites, so callers copy or use it
  // before they expand another string.
  return format.empty() ? nullptr : tiparm(format.c_str(), first);
}
const char* expand(const std::string& format, int first, int second) {
  return format.empty() ? nullptr : tiparm(format.c_str(), first, second);
}

// Removes the padding of a terminfo string ($<5>, $<2*/>): delays for terminals of the past,
// which a terminal emulator needs no more than curses gives it.
void removePadding(std::string& text) {
  std::size_t at = 0;
  while ((at = text.find("$<", at)) != std::string::npos) {
    std::size_t end = at + 2;
    while (end < text.size() && std::strchr("0123456789.*/", text[end]) != nullptr) ++end;
    if (end < text.size() && text[end] == '>') {
      text.erase(at, end + 1 - at);
    } else {
      // Not a complete padding mark: the text is kept and the search goes on behind it, which also
      // keeps the loop from finding it again.
      at += 2;
    }
  }
}

// The PC's colour number of a terminal colour number: the same swap as kCursesColour.
int pcColour(int colour) {
  // The swap exchanges bits 0 and 2 and so is its own inverse; the bright bit passes through.
  // Terminal colour 12 has low bits 4, which give 1, plus 8: PC colour 9.
  return kCursesColour[static_cast<std::size_t>(colour & 7)] + (colour & 8);
}

}  // namespace

// Encodes each of the 256 character codes once, so that painting is a table lookup. Three bytes
// are the longest form built here, enough for code points below 0x10000.
CellPainter::GlyphTable CellPainter::utf8Glyphs() {
  GlyphTable table{};
  for (int code = 0; code < 256; ++code) {
    const char32_t point = cp437ToUnicode(static_cast<std::uint8_t>(code));
    Glyph& glyph = table[static_cast<std::size_t>(code)];
    auto& b = glyph.bytes;
    if (point < 0x80) {
      b[0] = static_cast<char>(point);
      glyph.length = 1;
    } else if (point < 0x800) {
      b[0] = static_cast<char>(0xC0 | (point >> 6));
      b[1] = static_cast<char>(0x80 | (point & 0x3F));
      glyph.length = 2;
    } else {
      // U+2588, for example, gives E2 96 88.
      b[0] = static_cast<char>(0xE0 | (point >> 12));
      b[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      b[2] = static_cast<char>(0x80 | (point & 0x3F));
      glyph.length = 3;
    }
  }
  return table;
}

// Does all the work that depends on the terminal alone: strips padding, expands every colour
// string and works out what a reset does. Padding goes first, because the later steps copy or
// expand these strings.
CellPainter::CellPainter(const Capabilities& capabilities, ColourMode mode,
                         const GlyphTable& glyphs)
    : capabilities_(capabilities), mode_(mode), glyphs_(glyphs) {
  for (std::string* text :
       {&capabilities_.cursorAddress, &capabilities_.cursorHome, &capabilities_.columnAddress,
        &capabilities_.cursorForward, &capabilities_.clearScreen, &capabilities_.resetAttributes,
        &capabilities_.originalColours, &capabilities_.setForeground, &capabilities_.setBackground,
        &capabilities_.setForegroundPc, &capabilities_.setBackgroundPc, &capabilities_.bold,
        &capabilities_.blink, &capabilities_.reverse, &capabilities_.enterAlternateCharset,
        &capabilities_.exitAlternateCharset, &capabilities_.marginsOff, &capabilities_.marginsOn}) {
    removePadding(*text);
  }
  for (const Glyph& glyph : glyphs_) {
    usesAlternateCharset_ = usesAlternateCharset_ || glyph.alternate;
  }
  // The ANSI string is preferred and takes the number as it is; the PC string needs it swapped
  // back. With neither, the colour's string stays empty and selecting it sends nothing.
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
  // Many terminals' reset string also ends the alternate character set. Knowing this saves
  // resetPen from having to forget which set is active.
  resetLeavesNormalCharset_ =
      !normalCharset.empty() && reset_.find(normalCharset) != std::string::npos;
  scratch_.reserve(64);
  // tiparm keeps a copy of each format it is given the first time: let that happen now rather
  // than at some later move.
  expand(capabilities_.cursorAddress, 0, 0);
  expand(capabilities_.columnAddress, 0);
  expand(capabilities_.cursorForward, 1);
}

// Sends nothing; paintCell uses the size to recognise the right margin and the last cell.
void CellPainter::setTerminalSize(int height, int width) {
  lines_ = height;
  columns_ = width;
}

// The one table of colours: how an attribute byte shows on this terminal.
CellPainter::Look CellPainter::lookOf(std::uint8_t attribute) const {
  // For 0x1F, the foreground is 15 and the background 1. With sixteen colours this gives 15 on 4;
  // with eight, 7 on 4 and bold; with none, bold and reverse.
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

// Where a reset may leave the character set as it was, charset_ becomes -1, so the next glyph
// sends its switch whatever set is active.
void CellPainter::resetPen(std::string& out) {
  out += reset_;
  pen_ = kPlain;
  penKnown_ = true;
  if (usesAlternateCharset_) charset_ = resetLeavesNormalCharset_ ? 0 : -1;
}

// Sends the difference between the pen and the wanted look. Going from bold to not bold resets
// first, and since that makes the pen plain, the comparisons below then send the colours again.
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

// charset_ is 1 for the alternate set, 0 for the normal one and -1 for unknown, which equals
// neither and so forces a switch.
void CellPainter::putGlyph(std::uint8_t character, std::string& out) {
  const Glyph& glyph = glyphs_[character];
  if (usesAlternateCharset_) {
    const int wanted = glyph.alternate ? 1 : 0;
    if (charset_ != wanted) {
      out += wanted == 1 ? capabilities_.enterAlternateCharset : capabilities_.exitAlternateCharset;
      charset_ = wanted;
    }
  }
  out.append(glyph.bytes.data(), glyph.length);
}

// Tells whether the cells from "from" up to, but not including, "to" can be written again with the
// pen and character set as they are, so that glyph bytes alone suffice.
bool CellPainter::canRewrite(const Screen& screen, int row, int from, int to) const {
  for (int column = from; column < to; ++column) {
    const Cell& cell = screen.cell(row, column);
    if (!(lookOf(cell.attribute) == pen_)) return false;
    if (usesAlternateCharset_ && (glyphs_[cell.character].alternate ? 1 : 0) != charset_) {
      return false;
    }
  }
  // With an unknown pen, pen_ is only a leftover and a match with it proves nothing.
  return penKnown_;
}

// Picks the shortest way to the cell. Absolute addressing is the starting point and works from
// anywhere; the relative ways need a known cursor in the same row. On equal length the earlier
// candidate stays.
void CellPainter::moveTo(int row, int column, const Screen& screen, std::string& out) {
  if (cursorKnown_ && cursorRow_ == row && cursorColumn_ == column) return;
  const auto keepShorter = [this](const char* candidate) {
    if (candidate != nullptr && std::strlen(candidate) < scratch_.size()) scratch_ = candidate;
  };
  const char* address = expand(capabilities_.cursorAddress, row, column);
  scratch_ = address == nullptr ? "" : address;
  if (row == 0 && column == 0 && !capabilities_.cursorHome.empty()) {
    keepShorter(capabilities_.cursorHome.c_str());
  }
  if (cursorKnown_ && cursorRow_ == row) {
    keepShorter(expand(capabilities_.columnAddress, column));
    if (column > cursorColumn_) {
      keepShorter(expand(capabilities_.cursorForward, column - cursorColumn_));
      // Writing the unchanged cells between can be shorter than any move.
      constexpr int kLongestRewrite = 8;
      // Three columns forward as ESC [ 3 C take 4 bytes, while three one-byte characters take 3
      // and win; three three-byte glyphs take 9 and lose. The cells between are already up to
      // date, because paint works from left to right.
      if (column - cursorColumn_ <= kLongestRewrite &&
          canRewrite(screen, row, cursorColumn_, column)) {
        std::size_t bytes = 0;
        for (int at = cursorColumn_; at < column; ++at) {
          bytes += glyphs_[screen.cell(row, at).character].length;
        }
        if (bytes < scratch_.size()) {
          for (int at = cursorColumn_; at < column; ++at) {
            putGlyph(screen.cell(row, at).character, out);
          }
          cursorColumn_ = column;
          return;
        }
      }
    }
  }
  out += scratch_;
  cursorRow_ = row;
  cursorColumn_ = column;
  cursorKnown_ = true;
}

void CellPainter::paintCell(int row, int column, const Screen& screen, std::string& out) {
  // Where writing the last cell of the terminal scrolls it, that cell is written with the
  // margins off, or not at all.
  const bool corner = row == lines_ - 1 && column == columns_ - 1 && capabilities_.autoMargins &&
                      !capabilities_.wrapsLate;
  // Returns before any move, so the recorded cursor stays true. A terminal larger than the screen
  // never gets here, as its last cell is not painted.
  if (corner && (capabilities_.marginsOff.empty() || capabilities_.marginsOn.empty())) return;
  // The move comes before the new look: it may rewrite cells, which needs the pen they were drawn
  // with.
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

// Brings the terminal to the given screen. When what it shows is unknown, it is cleared and every
// cell is painted; otherwise the cells equal to those in shown_ are skipped.
void CellPainter::paint(const Screen& screen, std::string& out) {
  if (!screenKnown_) {
    // Cleared in the terminal's own colours, as the terminal was found.
    if (!penKnown_ || !(pen_ == kPlain)) resetPen(out);
    out += capabilities_.clearScreen;
    // terminfo's clear also homes the cursor.
    cursorRow_ = 0;
    cursorColumn_ = 0;
    // Without a clear string nothing was homed, so the first move has to be an absolute one.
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
  // Painting leaves the cursor behind the last changed cell; the screen's own position comes last.
  moveTo(screen.cursorRow(), screen.cursorColumn(), screen, out);
}

// Writes the rows above the cursor's row; with the cursor in row 0 there are none. Trailing spaces
// are cut by character alone, whatever their attribute.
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
    // The carriage return brings the cursor to column 0 even where the terminal driver does not
    // add one to a line feed.
    out += "\r\n";
  }
  releasePen(out);
}

// Leaves the pen plain for whatever writes next, then forgets pen, character set and cursor: the
// next look starts with a reset and the next move is absolute. shown_ is not touched.
void CellPainter::releasePen(std::string& out) {
  if (penKnown_ && !(pen_ == kPlain)) resetPen(out);
  if (charset_ == 1) out += capabilities_.exitAlternateCharset;
  penKnown_ = false;
  charset_ = -1;
  cursorKnown_ = false;
}

}  // namespace veltrane
