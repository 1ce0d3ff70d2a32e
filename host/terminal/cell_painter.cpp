#include "host/terminal/cell_painter.h"

#include <algorithm>
#include <cstring>
#include <span>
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

// A move written without the terminfo library where it is of the ANSI form. tiparm keeps a copy
// of each format it is given the first time: one left to it is given to it now, while the moves
// are prepared, rather than at some later move.
AnsiMove prepared(const std::string& format) {
  AnsiMove move(format);
  if (!move.usable() && !format.empty()) tiparm(format.c_str(), 0, 0);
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

// The parameters of a string that is one select-graphic-rendition sequence with numbers, ESC [
// n ; n m; empty where it is anything else.
std::string_view renditionParameters(std::string_view text) {
  if (text.size() < 4 || text[0] != '\x1b' || text[1] != '[' || text.back() != 'm') return {};
  const std::string_view parameters = text.substr(2, text.size() - 3);
  for (const char c : parameters) {
    if ((c < '0' || c > '9') && c != ';') return {};
  }
  return parameters.front() == ';' || parameters.back() == ';' ? std::string_view() : parameters;
}

// Appends the strings, as one sequence where each is a rendition with numbers (ESC [ 9 3 ; 4 1 m
// for ESC [ 9 3 m ESC [ 4 1 m): the same to every terminal that understands them apart.
void appendRenditions(std::span<const std::string_view> parts, std::string& out) {
  bool mergeable = parts.size() > 1;
  for (const std::string_view part : parts) {
    mergeable = mergeable && !renditionParameters(part).empty();
  }
  if (!mergeable) {
    for (const std::string_view part : parts) out += part;
    return;
  }
  out += "\x1b[";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ';';
    out += renditionParameters(parts[i]);
  }
  out += 'm';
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
  // The bright backgrounds are for full blocks, which a terminal of 16 colours shows as cells of
  // their colour.
  const int backgrounds = mode_ == ColourMode::kSixteen ? 16 : 8;
  for (int colour = 0; colour < backgrounds; ++colour) {
    backgrounds_[static_cast<std::size_t>(colour)] =
        colourString(capabilities_.setBackground, capabilities_.setBackgroundPc, colour);
  }
  for (int code = 0; code < 256; ++code) {
    const auto at = static_cast<std::size_t>(code);
    looks_[at] = computeLook(static_cast<std::uint8_t>(code));
    const Glyph& glyph = glyphs_[at];
    blankGlyph_[at] = glyph.length == 1 && glyph.bytes[0] == ' ' && !glyph.alternate;
  }
  reset_ = capabilities_.resetAttributes;
  if (mode_ != ColourMode::kNone) reset_ += capabilities_.originalColours;
  const std::string& normalCharset = capabilities_.exitAlternateCharset;
  resetLeavesNormalCharset_ =
      !normalCharset.empty() && reset_.find(normalCharset) != std::string::npos;
  address_ = prepared(capabilities_.cursorAddress);
  columnAddress_ = prepared(capabilities_.columnAddress);
  forward_ = prepared(capabilities_.cursorForward);
  backward_ = prepared(capabilities_.cursorBackward);
  down_ = prepared(capabilities_.cursorDown);
  up_ = prepared(capabilities_.cursorUp);
  rowAddress_ = prepared(capabilities_.rowAddress);
  // A one-step move that is a printable character would write over the cell it passes.
  for (std::string* step :
       {&capabilities_.cursorForward1, &capabilities_.cursorBackward1, &capabilities_.cursorDown1,
        &capabilities_.cursorUp1, &capabilities_.carriageReturn}) {
    if (step->size() == 1 && static_cast<unsigned char>((*step)[0]) >= 0x20) step->clear();
  }
}

void CellPainter::setTerminalSize(int height, int width) {
  lines_ = height;
  columns_ = width;
}

// The one table of colours: how an attribute byte shows on this terminal.
CellPainter::Look CellPainter::computeLook(std::uint8_t attribute) const {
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

CellPainter::Appearance CellPainter::appearanceOf(const Cell& cell) const {
  constexpr std::uint8_t kFullBlock = 219;
  Appearance shown{cell.character, lookOf(cell.attribute), false};
  // A block hides its background: it is a cell of its foreground's colour, a blank with that
  // background where the terminal has the colour as one. A blinking block keeps its glyph.
  if (cell.character == kFullBlock && (cell.attribute & 0x80) == 0 && mode_ != ColourMode::kNone &&
      !shown.look.bold) {
    shown.character = ' ';
    shown.look.background = shown.look.foreground;
  }
  shown.blank = blankGlyph_[shown.character];
  return shown;
}

bool CellPainter::penShows(const Look& pen, const Appearance& appearance) const {
  const Look& look = appearance.look;
  if (!appearance.blank) return pen == look;
  // Without colours a background is reverse video, whose blank shows the foreground, bright
  // where bold; and blinking on a reverse blank shows.
  if (pen.reverse != look.reverse || pen.background != look.background) return false;
  return !look.reverse || (pen.bold == look.bold && pen.blink == look.blink);
}

bool CellPainter::looksAlike(const Cell& a, const Cell& b) const {
  if (a == b) return true;
  const Appearance first = appearanceOf(a);
  const Appearance second = appearanceOf(b);
  if (first.blank != second.blank) return false;
  if (!first.blank) return first.character == second.character && first.look == second.look;
  return penShows(first.look, second);
}

void CellPainter::setPenFor(const Appearance& appearance, std::string& out) {
  if (!appearance.blank) {
    setLook(appearance.look, out);
    return;
  }
  if (penKnown_ && penShows(pen_, appearance)) return;
  if (!penKnown_ || mode_ == ColourMode::kNone) {
    setLook(appearance.look, out);
    return;
  }
  Look look = pen_;
  look.background = appearance.look.background;
  setLook(look, out);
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
  std::array<std::string_view, 5> parts{};
  std::size_t count = 0;
  if (look.bold && !pen_.bold) parts[count++] = capabilities_.bold;
  if (look.blink && !pen_.blink) parts[count++] = capabilities_.blink;
  if (look.reverse && !pen_.reverse) parts[count++] = capabilities_.reverse;
  if (look.foreground != pen_.foreground && look.foreground != kNoColour) {
    parts[count++] = foregrounds_[static_cast<std::size_t>(look.foreground)];
  }
  if (look.background != pen_.background && look.background != kNoColour) {
    parts[count++] = backgrounds_[static_cast<std::size_t>(look.background)];
  }
  appendRenditions({parts.data(), count}, out);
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
  if (!penKnown_) return false;
  for (int column = from; column < to; ++column) {
    const Appearance shown = appearanceOf(screen.cell(row, column));
    if (!penShows(pen_, shown)) return false;
    if (usesAlternateCharset_ && (glyphs_[shown.character].alternate ? 1 : 0) != charset_) {
      return false;
    }
  }
  return true;
}

bool CellPainter::format(const AnsiMove& fast, const std::string& text, int first, int second,
                         MoveBytes& out) const {
  if (text.empty()) return false;
  if (fast.usable()) {
    fast.write(first, second, out);
    return true;
  }
  const char* expanded = tiparm(text.c_str(), first, second);
  return expanded != nullptr && literalMove(expanded, out);
}

namespace {

// A one-step move made count times, the shortest form for a small count.
bool repeated(const std::string& step, int count, MoveBytes& out) {
  if (step.empty() || count <= 0 || step.size() * static_cast<std::size_t>(count) > 8) {
    return false;
  }
  out.length = 0;
  for (int i = 0; i < count; ++i) {
    std::memcpy(out.bytes.data() + out.length, step.data(), step.size());
    out.length += step.size();
  }
  return true;
}

// Keeps the candidate where it is a move and shorter than the best so far (none: length 0 and
// found false).
void keepShorter(bool available, const MoveBytes& candidate, MoveBytes& best, bool& found) {
  if (available && (!found || candidate.length < best.length)) {
    best = candidate;
    found = true;
  }
}

}  // namespace

bool CellPainter::horizontalMove(int from, int to, MoveBytes& out) const {
  out.length = 0;
  if (from == to) return true;
  bool found = false;
  MoveBytes candidate;
  keepShorter(format(columnAddress_, capabilities_.columnAddress, to, 0, candidate), candidate, out,
              found);
  if (to == 0)
    keepShorter(literalMove(capabilities_.carriageReturn, candidate), candidate, out, found);
  if (to > from) {
    keepShorter(repeated(capabilities_.cursorForward1, to - from, candidate), candidate, out,
                found);
    keepShorter(format(forward_, capabilities_.cursorForward, to - from, 0, candidate), candidate,
                out, found);
  } else {
    keepShorter(repeated(capabilities_.cursorBackward1, from - to, candidate), candidate, out,
                found);
    keepShorter(format(backward_, capabilities_.cursorBackward, from - to, 0, candidate), candidate,
                out, found);
  }
  // From the left margin: a carriage return, then forward.
  MoveBytes forward;
  if (to > 0 && !capabilities_.carriageReturn.empty() &&
      (repeated(capabilities_.cursorForward1, to, forward) ||
       format(forward_, capabilities_.cursorForward, to, 0, forward)) &&
      literalMove(capabilities_.carriageReturn, candidate) &&
      candidate.length + forward.length <= candidate.bytes.size()) {
    std::memcpy(candidate.bytes.data() + candidate.length, forward.bytes.data(), forward.length);
    candidate.length += forward.length;
    keepShorter(true, candidate, out, found);
  }
  return found;
}

bool CellPainter::verticalMove(int from, int to, MoveBytes& out) const {
  out.length = 0;
  if (from == to) return true;
  bool found = false;
  MoveBytes candidate;
  keepShorter(format(rowAddress_, capabilities_.rowAddress, to, 0, candidate), candidate, out,
              found);
  if (to > from) {
    keepShorter(repeated(capabilities_.cursorDown1, to - from, candidate), candidate, out, found);
    keepShorter(format(down_, capabilities_.cursorDown, to - from, 0, candidate), candidate, out,
                found);
  } else {
    keepShorter(repeated(capabilities_.cursorUp1, from - to, candidate), candidate, out, found);
    keepShorter(format(up_, capabilities_.cursorUp, from - to, 0, candidate), candidate, out,
                found);
  }
  return found;
}

bool CellPainter::relativeMove(int row, int column, MoveBytes& out) const {
  MoveBytes vertical;
  MoveBytes horizontal;
  if (!verticalMove(cursorRow_, row, vertical) ||
      !horizontalMove(cursorColumn_, column, horizontal) ||
      vertical.length + horizontal.length > out.bytes.size()) {
    return false;
  }
  // The row first: a carriage return or a backspace does not depend on it, and a move down by
  // a line feed keeps the column once the output's newline translation is off.
  out = vertical;
  std::memcpy(out.bytes.data() + out.length, horizontal.bytes.data(), horizontal.length);
  out.length += horizontal.length;
  return true;
}

void CellPainter::moveTo(int row, int column, const Screen& screen, std::string& out) {
  if (cursorKnown_ && cursorRow_ == row && cursorColumn_ == column) return;
  MoveBytes best;
  bool found = format(address_, capabilities_.cursorAddress, row, column, best);
  if (!found) {
    // Longer than any move should be: left to the library as it is.
    if (const char* address = expand(capabilities_.cursorAddress, row, column)) out += address;
    cursorRow_ = row;
    cursorColumn_ = column;
    cursorKnown_ = true;
    return;
  }
  MoveBytes candidate;
  if (row == 0 && column == 0) {
    keepShorter(literalMove(capabilities_.cursorHome, candidate), candidate, best, found);
  }
  if (cursorKnown_) {
    keepShorter(relativeMove(row, column, candidate), candidate, best, found);
    // Writing the unchanged cells between can be shorter than any move.
    constexpr int kLongestRewrite = 8;
    if (cursorRow_ == row && column > cursorColumn_ && column - cursorColumn_ <= kLongestRewrite &&
        canRewrite(screen, row, cursorColumn_, column)) {
      std::size_t bytes = 0;
      for (int at = cursorColumn_; at < column; ++at) {
        bytes += glyphs_[appearanceOf(screen.cell(row, at)).character].length;
      }
      if (bytes < best.length) {
        for (int at = cursorColumn_; at < column; ++at) {
          putGlyph(appearanceOf(screen.cell(row, at)).character, out);
        }
        cursorColumn_ = column;
        return;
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
  const Appearance shown = appearanceOf(screen.cell(row, column));
  setPenFor(shown, out);
  if (corner) out += capabilities_.marginsOff;
  putGlyph(shown.character, out);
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
      if (!screenKnown_ || !looksAlike(screen.cell(row, column), shown_.cell(row, column))) {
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

void CellPainter::moveHomeForPicture(std::string& out) {
  moveTo(0, 0, shown_, out);
  cursorKnown_ = false;
}

void CellPainter::paintRows(const Screen& screen, std::string& out) {
  int written = 0;  // the rows down to the last that holds a glyph
  for (int row = 0; row < screen.cursorRow(); ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (!appearanceOf(screen.cell(row, column)).blank) written = row + 1;
    }
  }
  // Where writing the last column of the terminal moves to the next row, that is the line end.
  const bool wraps = columns_ == kColumns && capabilities_.autoMargins && !capabilities_.wrapsLate;
  for (int row = 0; row < screen.cursorRow(); ++row) {
    if (row < written) {
      for (int column = 0; column < kColumns; ++column) {
        const Appearance shown = appearanceOf(screen.cell(row, column));
        setPenFor(shown, out);
        putGlyph(shown.character, out);
      }
    }
    // A line feed that scrolls fills the new row with the pen's background on some terminals:
    // the rest is in the terminal's colours.
    if (!(pen_ == kPlain)) resetPen(out);
    if (row >= written || !wraps) out += "\r\n";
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
