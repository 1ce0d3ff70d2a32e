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

bool mergesAsRendition(std::string_view text) { return !renditionParameters(text).empty(); }

// Appends the strings, as one sequence where each is a rendition with numbers (ESC [ 9 3 ; 4 1 m
// for ESC [ 9 3 m ESC [ 4 1 m): the same to every terminal that understands them apart.
void appendRenditions(std::span<const std::string* const> parts, bool mergeable,
                      PainterOutput& out) {
  if (!mergeable || parts.size() < 2) {
    for (const std::string* part : parts) out += *part;
    return;
  }
  out += "\x1b[";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ';';
    out.append(parts[i]->data() + 2, parts[i]->size() - 3);  // what renditionParameters gives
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
    shortestGlyph_ = std::min<std::size_t>(shortestGlyph_, glyph.length);
  }
  const auto colourString = [](const std::string& ansi, const std::string& pc, int colour) {
    const std::string& format = ansi.empty() ? pc : ansi;
    const int number = ansi.empty() ? pcColour(colour) : colour;
    if (const AnsiColour standard(format); standard.usable()) return standard.expand(number);
    const char* text = expand(format, number);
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
  coloursFit_ = true;
  for (int colour = 0; colour < 16; ++colour) {
    const auto at = static_cast<std::size_t>(colour);
    foregroundMerges_[at] = mergesAsRendition(foregrounds_[at]);
    backgroundMerges_[at] = mergesAsRendition(backgrounds_[at]);
    for (const auto& [text, bytes] : {std::pair{&foregrounds_[at], &foregroundBytes_[at]},
                                      std::pair{&backgrounds_[at], &backgroundBytes_[at]}}) {
      coloursFit_ = coloursFit_ && text->size() <= bytes->bytes.size();
      if (!coloursFit_) continue;
      std::copy(text->begin(), text->end(), bytes->bytes.begin());
      bytes->length = static_cast<std::uint8_t>(text->size());
    }
  }
  boldMerges_ = mergesAsRendition(capabilities_.bold);
  blinkMerges_ = mergesAsRendition(capabilities_.blink);
  reverseMerges_ = mergesAsRendition(capabilities_.reverse);
  for (int code = 0; code < 256; ++code) {
    const auto at = static_cast<std::size_t>(code);
    looks_[at] = computeLook(static_cast<std::uint8_t>(code));
    const Glyph& glyph = glyphs_[at];
    blankGlyph_[at] = glyph.length == 1 && glyph.bytes[0] == ' ' && !glyph.alternate;
  }
  reverseBlocks_ = !capabilities_.reverse.empty();
  for (int code = 0; code < 256; ++code) {
    const auto at = static_cast<std::size_t>(code);
    characterKind_[at] = blankGlyph_[at] ? 0 : code == 219 ? 1 : 2;
  }
  for (int code = 0; code < 256; ++code) {
    const auto attribute = static_cast<std::uint8_t>(code);
    blankShown_[attribute] = computeAppearance({' ', attribute});
    blockShown_[attribute] = computeAppearance({219, attribute});
  }
  std::array<std::int16_t, 17 * 17 * 8> firstOfLook;  // by the parts of a look, none yet
  firstOfLook.fill(-1);
  for (int code = 0; code < 256; ++code) {
    const auto attribute = static_cast<std::uint8_t>(code);
    // The first attribute with the same look stands for them all.
    const Look& look = looks_[attribute];
    const auto lookNumber = static_cast<std::size_t>(
        ((look.foreground + 1) * 17 + look.background + 1) * 8 + (look.bold ? 4 : 0) +
        (look.blink ? 2 : 0) + (look.reverse ? 1 : 0));
    if (firstOfLook[lookNumber] < 0) firstOfLook[lookNumber] = static_cast<std::int16_t>(code);
    lookId_[attribute] = static_cast<std::uint8_t>(firstOfLook[lookNumber]);
    blankSeen_[attribute] = computeSeenCode(appearanceOf({' ', attribute}), lookId_[attribute]);
    blockSeen_[attribute] = computeSeenCode(appearanceOf({219, attribute}), lookId_[attribute]);
    const auto keyOf = [this, attribute](std::uint8_t character) {
      const Appearance shown = appearanceOf({character, attribute});
      const bool clearable =
          shown.blank && !shown.look.reverse && shown.look.background != kNoColour;
      return static_cast<std::int16_t>(clearable ? shown.look.background
                                                 : kNotClearable + attribute);
    };
    cellKey_[attribute] = keyOf(' ');
    cellKey_[256 + attribute] = keyOf(219);
    cellKey_[512 + attribute] = static_cast<std::int16_t>(kNotClearable + attribute);
  }
  colouredClear_ = capabilities_.backColourErase && mode_ != ColourMode::kNone &&
                   !capabilities_.clearScreen.empty();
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
  ansiMoves_ = address_.usable();
  for (const auto& [move, format] :
       {std::pair{&columnAddress_, &capabilities_.columnAddress},
        std::pair{&forward_, &capabilities_.cursorForward},
        std::pair{&backward_, &capabilities_.cursorBackward},
        std::pair{&down_, &capabilities_.cursorDown}, std::pair{&up_, &capabilities_.cursorUp},
        std::pair{&rowAddress_, &capabilities_.rowAddress}}) {
    ansiMoves_ = ansiMoves_ && (move->usable() || format->empty());
  }
  // A one-step move that is a printable character would write over the cell it passes.
  for (std::string* step :
       {&capabilities_.cursorForward1, &capabilities_.cursorBackward1, &capabilities_.cursorDown1,
        &capabilities_.cursorUp1, &capabilities_.carriageReturn}) {
    if (step->size() == 1 && static_cast<unsigned char>((*step)[0]) >= 0x20) step->clear();
  }
  if (ansiMoves_) weighMoves();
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
  const auto ansiForeground =
      static_cast<std::int8_t>(kCursesColour[static_cast<std::size_t>(foreground & 7)]);
  const auto ansiBackground =
      static_cast<std::int8_t>(kCursesColour[static_cast<std::size_t>(background)]);
  switch (mode_) {
    case ColourMode::kSixteen:
      return {static_cast<std::int8_t>(ansiForeground + (bright ? 8 : 0)), ansiBackground, false,
              blink, false};
    case ColourMode::kEight:
      return {ansiForeground, ansiBackground, bright, blink, false};
    case ColourMode::kNone:
      break;
  }
  return {kNoColour, kNoColour, bright, blink, background != 0};
}

CellPainter::Appearance CellPainter::computeAppearance(const Cell& cell) const {
  constexpr std::uint8_t kFullBlock = 219;
  Appearance shown{cell.character, lookOf(cell.attribute), false};
  // A steady block hides its background: it is a cell of its foreground's colour, a blank with
  // that background where the terminal has the colour as one, else a blank in reverse video,
  // whose foreground fills it. A blinking block keeps its glyph.
  const bool steadyBlock = cell.character == kFullBlock && (cell.attribute & 0x80) == 0;
  if (steadyBlock && mode_ != ColourMode::kNone && !shown.look.bold) {
    shown.character = ' ';
    shown.look.background = shown.look.foreground;
  } else if (steadyBlock && reverseBlocks_ &&
             !(shown.look.bold && capabilities_.boldDarkInReverse)) {
    shown.character = ' ';
    if (mode_ == ColourMode::kNone && (cell.attribute & 0x0F) == 0) {
      shown.look = kPlain;  // a black block: the terminal's own dark
    } else {
      shown.look.reverse = true;
      shown.look.blink = false;
    }
  } else if (mode_ == ColourMode::kNone && shown.look.reverse && blankGlyph_[cell.character]) {
    // A blank on a coloured background shows only the background: without colours, reverse
    // video alone, as bright as the foreground is not.
    shown.look.bold = false;
    shown.look.blink = false;
  }
  shown.blank = blankGlyph_[shown.character];
  return shown;
}

inline bool CellPainter::penShows(const Look& pen, const Appearance& appearance) const {
  const Look& look = appearance.look;
  if (!appearance.blank) return pen == look;
  // A blank shows its background; in reverse video its foreground, bright where bold, and its
  // blinking.
  if (pen.reverse != look.reverse) return false;
  if (!look.reverse) return pen.background == look.background;
  return pen.foreground == look.foreground && pen.bold == look.bold && pen.blink == look.blink;
}

std::uint32_t CellPainter::seenCode(const Cell& cell) const {
  if (blankGlyph_[cell.character]) return blankSeen_[cell.attribute];
  if (cell.character == 219) return blockSeen_[cell.attribute];
  return kGlyphCode | static_cast<std::uint32_t>(cell.character) << 8 | lookId_[cell.attribute];
}

std::uint32_t CellPainter::computeSeenCode(const Appearance& shown, std::uint8_t lookId) {
  if (!shown.blank) return kGlyphCode | static_cast<std::uint32_t>(shown.character) << 8 | lookId;
  const Look& look = shown.look;
  // A blank shows its background, and in reverse video its foreground, bold and blinking.
  if (!look.reverse) return static_cast<std::uint32_t>(look.background + 1);
  return 64 + static_cast<std::uint32_t>((look.foreground + 1) * 4 + (look.bold ? 2 : 0) +
                                         (look.blink ? 1 : 0));
}

bool CellPainter::looksAlike(const Cell& a, const Cell& b) const {
  return a == b || seenCode(a) == seenCode(b);
}

void CellPainter::setPenFor(const Appearance& appearance, PainterOutput& out) {
  if (!appearance.blank) {
    setLook(appearance.look, out);
    return;
  }
  if (penKnown_ && penShows(pen_, appearance)) return;
  const Look& look = appearance.look;
  // Most often, a blank of another background for a pen that needs no reset for it: that
  // background alone, as below.
  if (penKnown_ && coloursFit_ && !look.reverse && !pen_.reverse && (!pen_.bold || look.bold) &&
      (!pen_.blink || look.blink) && look.background != kNoColour) {
    const ColourBytes& text = backgroundBytes_[static_cast<std::size_t>(look.background)];
    out.appendFirst(text.bytes, text.length);
    pen_.background = look.background;
    return;
  }
  // Terminals have no portable way to turn one attribute off: a pen that shows more than the
  // blank is reset first.
  if (!penKnown_ || (pen_.bold && !look.bold) || (pen_.blink && !look.blink) ||
      (pen_.reverse && !look.reverse)) {
    resetPen(out);
  }
  // The pen as it is, with only what shows of a blank changed. In reverse video the background
  // does not show either, but it is said all the same, so that no cell is left in the
  // terminal's own colours.
  Look kept = pen_;
  kept.reverse = look.reverse;
  if (kept.reverse) {
    kept.foreground = look.foreground;
    kept.bold = look.bold;
    kept.blink = look.blink;
    if (kept.background == kNoColour) kept.background = look.background;
  } else {
    kept.background = look.background;
  }
  setLook(kept, out);
}

void CellPainter::resetPen(PainterOutput& out) {
  out += reset_;
  pen_ = kPlain;
  penKnown_ = true;
  if (usesAlternateCharset_) charset_ = resetLeavesNormalCharset_ ? 0 : -1;
}

void CellPainter::setLook(const Look& look, PainterOutput& out) {
  if (penKnown_ && look == pen_) return;
  // Most often only a colour changes: its one string, as the general way below writes it.
  if (penKnown_ && look.bold == pen_.bold && look.blink == pen_.blink &&
      look.reverse == pen_.reverse) {
    const bool foreground = look.foreground != pen_.foreground && look.foreground != kNoColour;
    const bool background = look.background != pen_.background && look.background != kNoColour;
    if (foreground != background) {
      const auto colour = static_cast<std::size_t>(foreground ? look.foreground : look.background);
      if (coloursFit_) {
        const ColourBytes& text = foreground ? foregroundBytes_[colour] : backgroundBytes_[colour];
        out.appendFirst(text.bytes, text.length);
      } else {
        out += foreground ? foregrounds_[colour] : backgrounds_[colour];
      }
      pen_ = look;
      return;
    }
  }
  // Terminals have no portable way to turn one attribute off: start from a reset pen.
  if (!penKnown_ || (pen_.bold && !look.bold) || (pen_.blink && !look.blink) ||
      (pen_.reverse && !look.reverse)) {
    resetPen(out);
  }
  std::array<const std::string*, 5> parts{};
  std::size_t count = 0;
  bool mergeable = true;
  const auto add = [&](const std::string& part, bool merges) {
    parts[count++] = &part;
    mergeable = mergeable && merges;
  };
  if (look.bold && !pen_.bold) add(capabilities_.bold, boldMerges_);
  if (look.blink && !pen_.blink) add(capabilities_.blink, blinkMerges_);
  if (look.reverse && !pen_.reverse) add(capabilities_.reverse, reverseMerges_);
  if (look.foreground != pen_.foreground && look.foreground != kNoColour) {
    const auto colour = static_cast<std::size_t>(look.foreground);
    add(foregrounds_[colour], foregroundMerges_[colour]);
  }
  if (look.background != pen_.background && look.background != kNoColour) {
    const auto colour = static_cast<std::size_t>(look.background);
    add(backgrounds_[colour], backgroundMerges_[colour]);
  }
  appendRenditions({parts.data(), count}, mergeable, out);
  pen_ = look;
}

void CellPainter::putGlyphOfSets(std::uint8_t character, PainterOutput& out) {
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

namespace {

constexpr std::size_t kMoveRoom = MoveBytes{}.bytes.size();

struct Weighed {
  std::size_t length = 0;
  bool found = false;
  void keepShorter(bool available, std::size_t candidate) {
    if (available && (!found || candidate < length)) {
      length = candidate;
      found = true;
    }
  }
};

bool literalLength(const std::string& text, std::size_t& length) {
  if (text.empty() || text.size() > kMoveRoom) return false;
  length = text.size();
  return true;
}
bool repeatedLength(const std::string& step, int count, std::size_t& length) {
  if (step.empty() || count <= 0 || step.size() * static_cast<std::size_t>(count) > 8) return false;
  length = step.size() * static_cast<std::size_t>(count);
  return true;
}
bool formatLength(const AnsiMove& move, const std::string& format, int first, std::size_t& length) {
  if (format.empty()) return false;
  length = move.length(first, 0);
  return true;
}
void appendSteps(const std::string& step, int count, PainterOutput& out) {
  for (int i = 0; i < count; ++i) out += step;
}
void appendMove(const AnsiMove& move, int first, PainterOutput& out) {
  MoveBytes bytes;
  move.write(first, 0, bytes);
  out.appendFirst(bytes.bytes, bytes.length);
}

}  // namespace

bool CellPainter::rewriteTo(int row, int column, const Screen& screen, std::size_t moveBytes,
                            PainterOutput& out) {
  constexpr int kLongestRewrite = 8;
  // Each cell is at least the shortest glyph.
  if (cursorRow_ != row || column <= cursorColumn_ || column - cursorColumn_ > kLongestRewrite ||
      static_cast<std::size_t>(column - cursorColumn_) * shortestGlyph_ >= moveBytes ||
      !canRewrite(screen, row, cursorColumn_, column)) {
    return false;
  }
  std::size_t bytes = 0;
  for (int at = cursorColumn_; at < column; ++at) {
    bytes += glyphs_[appearanceOf(screen.cell(row, at)).character].length;
  }
  if (bytes >= moveBytes) return false;
  for (int at = cursorColumn_; at < column; ++at) {
    putGlyph(appearanceOf(screen.cell(row, at)).character, out);
  }
  cursorColumn_ = column;
  return true;
}

void CellPainter::weighMoves() {
  const Capabilities& c = capabilities_;
  std::size_t length = 0;
  // Keeps the move that the weighing found, with its length, where it is shorter.
  const auto keep = [&length](auto& shortest, bool available, auto way) {
    shortest.keepShorter(available, length, way);
  };
  for (int row = 0; row < kRows; ++row) {
    const auto at = static_cast<std::size_t>(row);
    keep(toRow_[at], formatLength(rowAddress_, c.rowAddress, row, length), Vertical::kAddress);
    keep(downBy_[at], repeatedLength(c.cursorDown1, row, length), Vertical::kDownSteps);
    keep(downBy_[at], formatLength(down_, c.cursorDown, row, length), Vertical::kDown);
    keep(upBy_[at], repeatedLength(c.cursorUp1, row, length), Vertical::kUpSteps);
    keep(upBy_[at], formatLength(up_, c.cursorUp, row, length), Vertical::kUp);
  }
  for (int column = 0; column <= kColumns; ++column) {
    const auto at = static_cast<std::size_t>(column);
    keep(toColumn_[at], formatLength(columnAddress_, c.columnAddress, column, length),
         Horizontal::kAddress);
    if (column == 0) {
      keep(toColumn_[at], literalLength(c.carriageReturn, length), Horizontal::kReturn);
    }
    keep(forwardBy_[at], repeatedLength(c.cursorForward1, column, length),
         Horizontal::kForwardSteps);
    keep(forwardBy_[at], formatLength(forward_, c.cursorForward, column, length),
         Horizontal::kForward);
    keep(backwardBy_[at], repeatedLength(c.cursorBackward1, column, length),
         Horizontal::kBackwardSteps);
    keep(backwardBy_[at], formatLength(backward_, c.cursorBackward, column, length),
         Horizontal::kBackward);
    // A carriage return, then forward: by steps where the terminal has them.
    std::size_t forward = 0;
    std::size_t carriageReturn = 0;
    if (column > 0 && !c.carriageReturn.empty()) {
      Horizontal kind = Horizontal::kReturnForwardSteps;
      bool available = repeatedLength(c.cursorForward1, column, forward);
      if (!available) {
        kind = Horizontal::kReturnForward;
        available = formatLength(forward_, c.cursorForward, column, forward);
      }
      if (available && literalLength(c.carriageReturn, carriageReturn) &&
          carriageReturn + forward <= kMoveRoom) {
        fromReturn_[at].keepShorter(true, carriageReturn + forward, kind);
      }
    }
  }
}

void CellPainter::moveByLengths(int row, int column, const Screen& screen, PainterOutput& out) {
  const Capabilities& c = capabilities_;
  Weighed best;
  best.keepShorter(true, address_.length(row, column));
  bool home = false;
  std::size_t length = 0;
  if (row == 0 && column == 0 && literalLength(c.cursorHome, length) && length < best.length) {
    best.length = length;
    home = true;
  }
  Vertical vertical = Vertical::kNone;
  Horizontal horizontal = Horizontal::kNone;
  bool relative = false;
  if (cursorKnown_) {
    // The shortest of the moves weighed at start, in the order in which they were weighed: a
    // move is taken over those before it only where it is shorter.
    ShortestMove<Vertical> down{0, Vertical::kNone, true};
    if (row != cursorRow_) {
      down = toRow_[static_cast<std::size_t>(row)];
      down.keepShorter(row > cursorRow_ ? downBy_[static_cast<std::size_t>(row - cursorRow_)]
                                        : upBy_[static_cast<std::size_t>(cursorRow_ - row)]);
    }
    ShortestMove<Horizontal> across{0, Horizontal::kNone, true};
    const int from = cursorColumn_;
    if (column != from) {
      across = toColumn_[static_cast<std::size_t>(column)];
      across.keepShorter(column > from ? forwardBy_[static_cast<std::size_t>(column - from)]
                                       : backwardBy_[static_cast<std::size_t>(from - column)]);
      across.keepShorter(fromReturn_[static_cast<std::size_t>(column)]);
    }
    vertical = down.way;
    horizontal = across.way;
    const std::size_t both = std::size_t{down.length} + across.length;
    if (down.found && across.found && both <= kMoveRoom && both < best.length) {
      best.length = both;
      relative = true;
      home = false;
    }
    if (rewriteTo(row, column, screen, best.length, out)) return;
  }
  const int fromRow = cursorRow_;
  const int fromColumn = cursorColumn_;
  cursorRow_ = row;
  cursorColumn_ = column;
  cursorKnown_ = true;
  if (home) {
    out += c.cursorHome;
    return;
  }
  if (!relative) {
    MoveBytes bytes;
    address_.write(row, column, bytes);
    out.appendFirst(bytes.bytes, bytes.length);
    return;
  }
  // The row first, as relativeMove has it.
  switch (vertical) {
    case Vertical::kNone:
      break;
    case Vertical::kAddress:
      appendMove(rowAddress_, row, out);
      break;
    case Vertical::kDownSteps:
      appendSteps(c.cursorDown1, row - fromRow, out);
      break;
    case Vertical::kDown:
      appendMove(down_, row - fromRow, out);
      break;
    case Vertical::kUpSteps:
      appendSteps(c.cursorUp1, fromRow - row, out);
      break;
    case Vertical::kUp:
      appendMove(up_, fromRow - row, out);
      break;
  }
  switch (horizontal) {
    case Horizontal::kNone:
      break;
    case Horizontal::kAddress:
      appendMove(columnAddress_, column, out);
      break;
    case Horizontal::kReturn:
      out += c.carriageReturn;
      break;
    case Horizontal::kForwardSteps:
      appendSteps(c.cursorForward1, column - fromColumn, out);
      break;
    case Horizontal::kForward:
      appendMove(forward_, column - fromColumn, out);
      break;
    case Horizontal::kBackwardSteps:
      appendSteps(c.cursorBackward1, fromColumn - column, out);
      break;
    case Horizontal::kBackward:
      appendMove(backward_, fromColumn - column, out);
      break;
    case Horizontal::kReturnForwardSteps:
      out += c.carriageReturn;
      appendSteps(c.cursorForward1, column, out);
      break;
    case Horizontal::kReturnForward:
      out += c.carriageReturn;
      appendMove(forward_, column, out);
      break;
  }
}

void CellPainter::moveTo(int row, int column, const Screen& screen, PainterOutput& out) {
  if (cursorKnown_ && cursorRow_ == row && cursorColumn_ == column) return;
  if (ansiMoves_) {
    moveByLengths(row, column, screen, out);
    return;
  }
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

void CellPainter::paintCell(int row, int column, bool corner, const Screen& screen,
                            PainterOutput& out) {
  if (corner && (capabilities_.marginsOff.empty() || capabilities_.marginsOn.empty())) return;
  // Most cells follow the one written before, in the same pen: neither a move nor a look.
  if (!cursorKnown_ || cursorRow_ != row || cursorColumn_ != column) {
    moveTo(row, column, screen, out);
  }
  const Appearance shown = appearanceOf(screen.cell(row, column));
  if (!penKnown_ || !penShows(pen_, shown)) setPenFor(shown, out);
  if (corner) out += capabilities_.marginsOff;
  putGlyph(shown.character, out);
  if (corner) out += capabilities_.marginsOn;
  const bool glyphBlock = shown.character == 219;
  glyphBlock_[static_cast<std::size_t>(row * kColumns + column)] = glyphBlock;
  anyGlyphBlock_ = anyGlyphBlock_ || glyphBlock;
  if (column + 1 < columns_) {
    cursorColumn_ = column + 1;
  } else {
    cursorKnown_ = false;  // at the right margin, or on the next row
  }
}

namespace {

// The cell, as a screen holds cells, that shows as a blank in the terminal colour.
Cell blankIn(int colour) {
  const auto pc = static_cast<std::uint8_t>(pcColour(colour));
  if (pc >= 8) return {219, pc};  // no background is bright: a block is a cell of its colour
  return {' ', static_cast<std::uint8_t>(pc << 4 | kNormalAttribute)};
}

// A guess of the bytes of writing the cells marked, cell by cell in rows, from each cell's
// colour key (below 16 a blank's background): the cell's byte; a move over each gap, ESC [ n C
// within a row, about four bytes to another row; a colour change where the key changes, 5
// bytes, 6 for a bright background. Closer than the counts of clearFor, and slower.
struct Guess {
  int bytes = 0;
  int gap = -1;  // no cell written on the row yet
  int lastKey = -1;
  void startRow() { gap = -1; }
  // A run of cells of one key, written or not: as many cells one by one.
  void cells(bool written, int key, int count) {
    constexpr int kNewRow = 4;
    if (!written) {
      if (gap >= 0) gap += count;
      return;
    }
    bytes += count + (gap < 0 ? kNewRow : gap == 0 ? 0 : gap == 1 ? 3 : gap < 10 ? 4 : 5);
    gap = 0;
    if (key != lastKey) bytes += key >= 8 && key < 16 ? 6 : 5;
    lastKey = key;
  }
};

}  // namespace

std::optional<Cell> CellPainter::clearFor(const Screen& screen, Marks& write) const {
  int changed = 0;
  if (screenKnown_) {
    for (std::size_t at = 0; at < write.size(); ++at) {
      write[at] = !looksAlike(screen.cells()[at], shown_.cells()[at]);
      changed += write[at] ? 1 : 0;
    }
  }
  // A clear pays only where much changes; outside the cells, a larger terminal is cleared again
  // in its own colours.
  constexpr int kFewChanges = kRows * kColumns / 4;
  const bool larger = lines_ > kRows || columns_ > kColumns;
  if (!colouredClear_ || (screenKnown_ && changed < kFewChanges) ||
      (larger &&
       (capabilities_.clearToLineEnd.empty() || capabilities_.clearToScreenEnd.empty()))) {
    return std::nullopt;
  }
  // Each cell's colour key (below 16 a blank's background), and the runs of one key along each
  // row. For a guess of the bytes of each way to paint (a byte for each cell written, a move and
  // a colour for each run of them, a colour where the key changes within a run): how often each
  // background is a blank's, begins a row and is followed by another key, how often a key
  // follows another at all, and the same of the cells that changed.
  // Every key that is no blank's background counts at index 16, which no colour reads.
  std::array<std::int16_t, kRows * kColumns> keys;  // every one is set below
  const std::array<Cell, kRows* kColumns>& cells = screen.cells();
  for (std::size_t at = 0; at < keys.size(); ++at) {
    const Cell cell = cells[at];
    keys[at] =
        cellKey_[static_cast<std::size_t>(characterKind_[cell.character]) * 256 + cell.attribute];
  }
  struct Run {
    std::int16_t key;
    std::int16_t length;
  };
  std::array<Run, kRows * kColumns> runs;       // row by row
  std::array<std::int16_t, kRows + 1> rowRuns;  // the first run of each row, and the end
  std::array<int, 17> counts{};
  std::array<int, 17> rowStarts{};
  std::array<int, 17> followedByOther{};
  std::array<int, 17> followingOther{};
  const auto counted = [](std::int16_t key) {
    return static_cast<std::size_t>(key < kNotClearable ? key : kNotClearable);
  };
  std::size_t runCount = 0;
  for (int row = 0; row < kRows; ++row) {
    rowRuns[static_cast<std::size_t>(row)] = static_cast<std::int16_t>(runCount);
    const auto first = static_cast<std::size_t>(row * kColumns);
    const std::size_t end = first + kColumns;
    for (std::size_t at = first; at < end;) {
      const std::int16_t key = keys[at];
      std::size_t next = at + 1;
      while (next < end && keys[next] == key) ++next;
      const std::size_t counter = counted(key);
      counts[counter] += static_cast<int>(next - at);
      if (at == first) {
        ++rowStarts[counter];
      } else {
        ++followedByOther[counted(runs[runCount - 1].key)];
        ++followingOther[counter];
      }
      runs[runCount++] = {key, static_cast<std::int16_t>(next - at)};
      at = next;
    }
  }
  rowRuns[kRows] = static_cast<std::int16_t>(runCount);
  const int keyChanges = static_cast<int>(runCount) - kRows;
  int changedRuns = 0;
  int changedKeyChanges = 0;
  for (int row = 0; row < kRows && screenKnown_; ++row) {
    const auto first = static_cast<std::size_t>(row * kColumns);
    if (write[first]) ++changedRuns;
    for (std::size_t at = first + 1; at < first + kColumns; ++at) {
      if (!write[at]) continue;
      if (!write[at - 1]) ++changedRuns;
      if (write[at - 1] && keys[at - 1] != keys[at]) ++changedKeyChanges;
    }
  }
  constexpr int kMove = 4;
  constexpr int kColour = 5;
  std::array<int, 16> estimates{};
  int best = -1;
  for (int colour = 0; colour < 16; ++colour) {
    const auto at = static_cast<std::size_t>(colour);
    if (counts[at] == 0) continue;
    const int runs = kRows - rowStarts[at] + followedByOther[at];
    estimates[at] = kRows * kColumns - counts[at] + (kMove + kColour) * runs +
                    kColour * (keyChanges - followedByOther[at] - followingOther[at]);
    if (best < 0 || estimates[at] < estimates[static_cast<std::size_t>(best)]) best = colour;
  }
  if (best < 0) return std::nullopt;
  int bestBytes = estimates[static_cast<std::size_t>(best)];
  if (!screenKnown_) {
    // The first picture after a hand-over: the three best estimates guessed again, cell by
    // cell, which tells them apart better.
    constexpr std::size_t kCandidates = 3;
    std::array<int, kCandidates> candidates{};
    std::size_t found = 0;
    for (; found < kCandidates; ++found) {
      int next = -1;
      for (int colour = 0; colour < 16; ++colour) {
        const auto at = static_cast<std::size_t>(colour);
        if (counts[at] == 0 || std::find(candidates.begin(), candidates.begin() + found, colour) !=
                                   candidates.begin() + found) {
          continue;
        }
        if (next < 0 || estimates[at] < estimates[static_cast<std::size_t>(next)]) next = colour;
      }
      if (next < 0) break;
      candidates[found] = next;
    }
    std::array<Guess, kCandidates> guesses{};
    for (std::size_t c = 0; c < found; ++c) {
      Guess guess;
      const int candidate = candidates[c];
      for (std::size_t row = 0; row < kRows; ++row) {
        guess.startRow();
        const auto end = static_cast<std::size_t>(rowRuns[row + 1]);
        for (auto run = static_cast<std::size_t>(rowRuns[row]); run < end; ++run) {
          guess.cells(runs[run].key != candidate, runs[run].key, runs[run].length);
        }
      }
      guesses[c] = guess;
    }
    std::size_t chosen = 0;
    for (std::size_t c = 1; c < found; ++c) {
      if (guesses[c].bytes < guesses[chosen].bytes) chosen = c;
    }
    best = candidates[chosen];
    bestBytes = guesses[chosen].bytes;
  }
  constexpr int kClearBytes = 12;  // the pen's background and the clear
  const int changedBytes = changed + (kMove + kColour) * changedRuns + kColour * changedKeyChanges;
  if (screenKnown_ && bestBytes + kClearBytes >= changedBytes) return std::nullopt;
  for (std::size_t at = 0; at < keys.size(); ++at) write[at] = keys[at] != best;
  return blankIn(best);
}

void CellPainter::clearAs(std::optional<Cell> cell, PainterOutput& out) {
  if (cell) {
    setPenFor(appearanceOf(*cell), out);
  } else if (!penKnown_ || !(pen_ == kPlain)) {
    resetPen(out);
  }
  out += capabilities_.clearScreen;
  // terminfo's clear also homes the cursor.
  cursorRow_ = 0;
  cursorColumn_ = 0;
  cursorKnown_ = !capabilities_.clearScreen.empty();
  glyphBlock_.fill(false);
  anyGlyphBlock_ = false;
  if (!cell) return;
  if (lines_ > kRows || columns_ > kColumns) {
    resetPen(out);
    MoveBytes move;
    for (int row = 0; row < kRows && columns_ > kColumns; ++row) {
      if (format(address_, capabilities_.cursorAddress, row, kColumns, move)) {
        out.append(move.view());
        out += capabilities_.clearToLineEnd;
      }
    }
    if (lines_ > kRows && format(address_, capabilities_.cursorAddress, kRows, 0, move)) {
      out.append(move.view());
      out += capabilities_.clearToScreenEnd;
    }
    cursorKnown_ = false;
  }
}

void CellPainter::paint(const Screen& screen, std::string& text) {
  PainterOutput out(text);
  // Unknown, the terminal is cleared: in the picture's best background where it clears in the
  // pen's, else in its own colours, which no cell of the picture is in. Known, it is cleared
  // where that is shorter than writing what changed.
  Marks write{};
  bool everyCell = false;
  if (const std::optional<Cell> cleared = clearFor(screen, write)) {
    clearAs(cleared, out);
  } else if (!screenKnown_) {
    clearAs(std::nullopt, out);
    everyCell = true;
  }
  // Where a block drawn as a glyph goes, the pixels it spilled into the cells around it go too.
  for (int row = 0; row < kRows && !everyCell && anyGlyphBlock_; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const auto at = static_cast<std::size_t>(row * kColumns + column);
      if (!glyphBlock_[at] || screen.cell(row, column) == shown_.cell(row, column)) continue;
      write[at] = true;
      if (column > 0) write[at - 1] = true;
      if (column + 1 < kColumns) write[at + 1] = true;
      if (row > 0) write[at - kColumns] = true;
      if (row + 1 < kRows) write[at + kColumns] = true;
    }
  }
  // Where writing the last cell of the terminal scrolls it, that cell is written with the
  // margins off, or not at all.
  const bool cornerScrolls = lines_ == kRows && columns_ == kColumns && capabilities_.autoMargins &&
                             !capabilities_.wrapsLate;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const auto at = static_cast<std::size_t>(row * kColumns + column);
      if (!everyCell && !write[at]) continue;
      const bool corner = cornerScrolls && row == kRows - 1 && column == kColumns - 1;
      paintCell(row, column, corner, screen, out);
    }
  }
  shown_ = screen;
  screenKnown_ = true;
  moveTo(screen.cursorRow(), screen.cursorColumn(), screen, out);
  // What comes next at a blank under the cursor is most often the echo of a key, in the colours
  // of the cell there: where no reset is needed for them, the pen is left showing them, so that
  // the echo is its one byte.
  const Cell& under = screen.cell(screen.cursorRow(), screen.cursorColumn());
  const Look echo = lookOf(under.attribute);
  if (blankGlyph_[under.character] && penKnown_ && (!pen_.bold || echo.bold) &&
      (!pen_.blink || echo.blink) && (!pen_.reverse || echo.reverse)) {
    setLook(echo, out);
  }
  showCursorOf(screen, out);
}

void CellPainter::paintLastAgain(std::string& out) {
  const Screen last = shown_;  // paint keeps what it is given, which must not be its own
  forgetScreen();
  paint(last, out);
}

void CellPainter::showCursorOf(const Screen& screen, PainterOutput& out) {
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

void CellPainter::moveHomeForPicture(std::string& text) {
  PainterOutput out(text);
  moveTo(0, 0, shown_, out);
  cursorKnown_ = false;
}

void CellPainter::paintRows(const Screen& screen, std::string& text) {
  PainterOutput out(text);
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

void CellPainter::paintNotice(std::string_view first, std::string_view second, std::string& text) {
  PainterOutput out(text);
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

void CellPainter::useNormalCharset(PainterOutput& out) {
  if (usesAlternateCharset_ && charset_ != 0) {
    out += capabilities_.exitAlternateCharset;
    charset_ = 0;
  }
}

void CellPainter::releasePen(PainterOutput& out) {
  if (!penKnown_ || !(pen_ == kPlain)) resetPen(out);
  useNormalCharset(out);
}

void CellPainter::handOver(bool showCursor, std::string& text) {
  PainterOutput out(text);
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
