#include "host/terminal/terminal_description.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

#include "console/cp437.h"
#include "host/terminal/ansi_move.h"

namespace veltrane {

namespace {

// Padding longer than this is no delay any terminal ever needed: a broken or crafted entry.
constexpr long kLongestPaddingMs = 10'000;
// The depth of the terminfo library's stack, which a string must stay within.
constexpr int kStackDepth = 20;

// Removes the padding of a terminfo string ($<5>, $<2*/>): delays for terminals of the past,
// which no terminal of today needs, and which would show as text if sent. Every string the
// terminal is sent comes through here, the crash handler's prepared bytes too. False, with the
// text left as it was, when a padding is out of bounds.
bool removePadding(std::string& text) {
  std::size_t at = 0;
  while ((at = text.find("$<", at)) != std::string::npos) {
    std::size_t end = at + 2;
    long wholeMs = 0;
    bool inFraction = false;
    while (end < text.size() && std::strchr("0123456789.*/", text[end]) != nullptr) {
      inFraction = inFraction || text[end] == '.';
      if (!inFraction && text[end] >= '0' && text[end] <= '9') {
        wholeMs = wholeMs * 10 + (text[end] - '0');
        if (wholeMs > kLongestPaddingMs) return false;
      }
      ++end;
    }
    if (end < text.size() && text[end] == '>') {
      text.erase(at, end + 1 - at);
    } else {
      at += 2;
    }
  }
  return true;
}

// The standard capabilities are read by term.h's names for them, straight from the loaded entry,
// without the terminfo library's search for a capability's name at each; the extended ones (Ss,
// Se) by their names.
const char* extended(const char* name) { return tigetstr(name); }

// A string capability of the loaded entry without its padding, empty when the terminal has
// none or a padding of it is out of bounds; why not in fault, where that is asked for.
std::string stringCapability(const char* value, std::string* fault = nullptr) {
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string text = value;
  if (!removePadding(text)) {
    if (fault != nullptr) *fault = "pads for too long";
    return {};
  }
  return text;
}

// What is wrong with a terminfo string that the program expands with that many numbers, or
// nothing. Before the terminfo library is ever handed it, the string is gone through as the
// library would go through it: no parameter may take a text (%s, %l, with or without printf
// flags, width and precision: the library would take a number for the address of a text); no
// parameter beyond those the program hands may be named (the library would read what was
// never passed); and the stack may neither run over nor under, whichever branch of a condition
// is taken (the library would send something else than the string says, or nothing).
std::string formatFault(std::string_view format, int parameters) {
  constexpr std::string_view kPrintfFlags = "-+# .0123456789";
  constexpr std::size_t npos = std::string_view::npos;
  int depth = 0;
  // For each condition open: the depth where it began, and the deepest end of a branch so far.
  struct Condition {
    int start;
    int deepestEnd;
  };
  std::array<Condition, 16> conditions{};
  std::size_t open = 0;
  const auto change = [&depth](int pops, int pushes) {
    if (depth < pops) return std::string("underflows its stack");
    depth += pushes - pops;
    return depth > kStackDepth ? std::string("overflows its stack") : std::string();
  };
  for (std::size_t at = 0; at < format.size(); ++at) {
    if (format[at] != '%' || ++at == format.size()) continue;
    std::string fault;
    const char op = format[at];
    switch (op) {
      case '%':  // a percent sign as text
        continue;
      case '\'':  // a character constant, %'c'
        at += 2;
        fault = change(0, 1);
        break;
      case '{':  // a number constant, %{12}
        at = std::min(format.find('}', at), format.size());
        fault = change(0, 1);
        break;
      case 'p':
        if (++at == format.size() || format[at] < '1' || format[at] > '0' + parameters) {
          return "names a parameter it is not given";
        }
        fault = change(0, 1);
        break;
      case 'P':  // into a variable
        ++at;
        fault = change(1, 0);
        break;
      case 'g':  // from a variable
        ++at;
        fault = change(0, 1);
        break;
      case 'i':
        continue;
      case '!':
      case '~':
        fault = change(1, 1);
        break;
      case '+':
      case '-':
      case '*':
      case '/':
      case 'm':
      case '&':
      case '|':
      case '^':
      case '=':
      case '<':
      case '>':
      case 'A':
      case 'O':
        fault = change(2, 1);
        break;
      case '?':
        if (open == conditions.size()) return "nests its conditions too deep";
        conditions[open++] = {depth, -1};
        continue;
      case 't':  // the condition's value is taken
        fault = change(1, 0);
        break;
      case 'e':  // the next branch starts where the condition began
        if (open > 0) {
          conditions[open - 1].deepestEnd = std::max(conditions[open - 1].deepestEnd, depth);
          depth = conditions[open - 1].start;
        }
        continue;
      case ';':
        if (open > 0) depth = std::max(conditions[--open].deepestEnd, depth);
        continue;
      default: {
        // Anything else is looked at as an output conversion, which the flags, width and
        // precision may come before; what is not one is then taken as it comes.
        std::size_t conversion = at;
        if (format[conversion] == ':') ++conversion;
        while (conversion < format.size() && kPrintfFlags.find(format[conversion]) != npos) {
          ++conversion;
        }
        if (conversion == format.size()) continue;
        const char type = format[conversion];
        if (type == 's' || type == 'l') return "takes text, not numbers";
        if (std::string_view("cdoxX").find(type) == npos) continue;
        at = conversion;
        fault = change(1, 0);
        break;
      }
    }
    if (!fault.empty()) return fault;
  }
  return {};
}

// The expansion of format at a few telling numbers, by the terminfo library: what is wrong,
// when any fails or leaves padding in what it gives (a delay by a parameter, $<%p1%d>).
std::string expansionFault(const std::string& format, int parameters) {
  // A move or a colour of the ANSI forms expands soundly at any numbers: the painter writes it
  // itself.
  if (AnsiMove(format).usable() || AnsiColour(format).usable()) return {};
  static constexpr std::array<std::array<int, 2>, 3> kProbes = {{{0, 0}, {15, 24}, {24, 79}}};
  for (const auto& [first, second] : kProbes) {
    const char* expanded =
        parameters == 1 ? tiparm(format.c_str(), first) : tiparm(format.c_str(), first, second);
    if (expanded == nullptr || std::strstr(expanded, "$<") != nullptr) {
      return "cannot be expanded";
    }
  }
  return {};
}

// A string capability that is expanded with that many numbers (1 or 2); empty when the
// terminal has none or it cannot be expanded soundly, and why not in fault, where asked for.
std::string numberFormatCapability(const char* value, int parameters,
                                   std::string* fault = nullptr) {
  std::string why;
  std::string text = stringCapability(value, &why);
  if (!text.empty() && why.empty()) why = formatFault(text, parameters);
  if (!text.empty() && why.empty()) why = expansionFault(text, parameters);
  if (!why.empty()) text.clear();
  if (fault != nullptr) *fault = why;
  return text;
}

bool flagCapability(int value) { return value > 0; }

int numberCapability(int value, int otherwise) { return value > 0 ? value : otherwise; }

// The painter's strings; why the cursor address is missing, where it is there but unsound, in
// addressFault.
CellPainter::Capabilities painterCapabilities(std::string& addressFault) {
  CellPainter::Capabilities c;
  c.cursorAddress = numberFormatCapability(cursor_address, 2, &addressFault);
  c.cursorHome = stringCapability(cursor_home);
  c.columnAddress = numberFormatCapability(column_address, 1);
  c.cursorForward = numberFormatCapability(parm_right_cursor, 1);
  c.cursorForward1 = stringCapability(cursor_right);
  c.cursorBackward = numberFormatCapability(parm_left_cursor, 1);
  c.cursorBackward1 = stringCapability(cursor_left);
  c.cursorDown = numberFormatCapability(parm_down_cursor, 1);
  c.cursorDown1 = stringCapability(cursor_down);
  c.cursorUp = numberFormatCapability(parm_up_cursor, 1);
  c.cursorUp1 = stringCapability(cursor_up);
  c.rowAddress = numberFormatCapability(row_address, 1);
  c.carriageReturn = stringCapability(carriage_return);
  c.clearScreen = stringCapability(clear_screen);
  c.clearToLineEnd = stringCapability(clr_eol);
  c.clearToScreenEnd = stringCapability(clr_eos);
  c.resetAttributes = stringCapability(exit_attribute_mode);
  c.originalColours = stringCapability(orig_pair);
  c.setForeground = numberFormatCapability(set_a_foreground, 1);
  c.setBackground = numberFormatCapability(set_a_background, 1);
  c.setForegroundPc = numberFormatCapability(set_foreground, 1);
  c.setBackgroundPc = numberFormatCapability(set_background, 1);
  c.bold = stringCapability(enter_bold_mode);
  c.blink = stringCapability(enter_blink_mode);
  c.reverse = stringCapability(enter_reverse_mode);
  c.enableAlternateCharset = stringCapability(ena_acs);
  c.enterAlternateCharset = stringCapability(enter_alt_charset_mode);
  c.exitAlternateCharset = stringCapability(exit_alt_charset_mode);
  c.marginsOff = stringCapability(exit_am_mode);
  c.marginsOn = stringCapability(enter_am_mode);
  c.hideCursor = stringCapability(cursor_invisible);
  c.showCursor = stringCapability(cursor_normal);
  c.resetCursorShape = stringCapability(extended("Se"));
  c.autoMargins = flagCapability(auto_right_margin);
  c.wrapsLate = flagCapability(eat_newline_glitch);
  c.backColourErase = flagCapability(back_color_erase);
  return c;
}

CellPainter::ColourMode colourMode(const CellPainter::Capabilities& c) {
  // The painter sets colours by number, so the number of colour pairs does not matter.
  const bool settable = (!c.setForeground.empty() && !c.setBackground.empty()) ||
                        (!c.setForegroundPc.empty() && !c.setBackgroundPc.empty());
  const int colours = numberCapability(max_colors, 0);
  if (!settable || colours < 8) return CellPainter::ColourMode::kNone;
  return colours >= 16 ? CellPainter::ColourMode::kSixteen : CellPainter::ColourMode::kEight;
}

// Outside a UTF-8 locale: the line-drawing characters the terminal has, by the names of the
// VT100's line-drawing set, which the terminal's acsc maps to what it must be sent.
struct LineDrawing {
  std::uint8_t code;  // code page 437
  char name;          // the VT100's character for it
};
constexpr std::array<LineDrawing, 11> kLineDrawing = {{{196, 'q'},
                                                       {179, 'x'},
                                                       {218, 'l'},
                                                       {191, 'k'},
                                                       {192, 'm'},
                                                       {217, 'j'},
                                                       {197, 'n'},
                                                       {219, '0'},
                                                       {176, 'a'},
                                                       {177, 'a'},
                                                       {178, 'a'}}};

// ASCII for every glyph, and the line-drawing set for each character the terminal's acsc maps;
// the rest keep their ASCII stand-in. A multiplexer (GNU screen, tmux) maps the block but hands
// it on to the terminal it runs in, whose set may have none: screen then writes a plain 0 and
// tmux a thin bar; and mlterm maps it but draws a hollow box. There the block keeps its
// stand-in (the painter shows a steady one as a cell of its colour all the same).
CellPainter::GlyphTable lineDrawingGlyphs(const std::string& acsc, bool canSwitchCharset,
                                          bool blockFromTheSet) {
  CellPainter::GlyphTable table{};
  for (int code = 0; code < 256; ++code) {
    CellPainter::Glyph& entry = table[static_cast<std::size_t>(code)];
    entry.bytes[0] = cp437ToAscii(static_cast<std::uint8_t>(code));
    entry.length = 1;
  }
  if (!canSwitchCharset) return table;
  for (const LineDrawing& line : kLineDrawing) {
    if (!blockFromTheSet && line.code == 219) continue;
    for (std::size_t at = 0; at + 1 < acsc.size(); at += 2) {
      if (acsc[at] != line.name) continue;
      CellPainter::Glyph& entry = table[line.code];
      entry.bytes[0] = acsc[at + 1];
      entry.alternate = true;
      break;
    }
  }
  return table;
}

// Whether the terminal is a multiplexer's: its type names one, or the multiplexer has said that
// the program runs inside it.
bool insideMultiplexer(std::string_view term) {
  return term.starts_with("screen") || term.starts_with("tmux") || std::getenv("STY") != nullptr ||
         std::getenv("TMUX") != nullptr;
}

// mlterm's own entry (TERM=mlterm) gives 8 colours, and mlterm does not brighten bold: the
// bright colours would show dark. It has the bright ones by their own numbers (ESC [ 9x m and
// ESC [ 10x m, as xterm-16color says them), which show best.
bool brightOnlyByNumber(std::string_view term) { return term == "mlterm"; }
// The Linux console gives a cell in reverse video the foreground's colour before bold makes it
// bright, so that bold brightens only what the cell shows in the background's: a bold blank in
// reverse video is dark there.
bool boldDarkInReverse(std::string_view term) { return term.starts_with("linux"); }
// mlterm maps the block of the line-drawing set, but draws it as a hollow box.
bool drawsTheSetsBlockAsABox(std::string_view term) { return term.starts_with("mlterm"); }
constexpr const char* kSixteenForegrounds = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
constexpr const char* kSixteenBackgrounds = "\x1b[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m";

}  // namespace

bool describeTerminal(const char* term, bool utf8, TerminalDescription& description,
                      std::string& error) {
  // The type as the user may see it: each control or non-ASCII byte as '?'.
  const std::string shownTerm = asPrintableAscii(term);
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    error = "veltrane: unknown terminal type '" + shownTerm + "'";
    return false;
  }
  TerminalDescription& d = description;
  d.known = true;
  std::string addressFault;
  d.painter = painterCapabilities(addressFault);
  d.painter.boldDarkInReverse = boldDarkInReverse(term);
  CellPainter::ColourMode colours = colourMode(d.painter);
  if (brightOnlyByNumber(term) && colours == CellPainter::ColourMode::kEight) {
    d.painter.setForeground = kSixteenForegrounds;
    d.painter.setBackground = kSixteenBackgrounds;
    colours = CellPainter::ColourMode::kSixteen;
  }
  // NO_COLOR, set and not empty, asks for no colours: drawn as on a terminal without them.
  const char* noColour = std::getenv("NO_COLOR");
  d.colours = noColour != nullptr && *noColour != '\0' ? CellPainter::ColourMode::kNone : colours;
  d.glyphs = utf8 ? CellPainter::utf8Glyphs()
                  : lineDrawingGlyphs(stringCapability(acs_chars),
                                      !d.painter.enterAlternateCharset.empty() &&
                                          !d.painter.exitAlternateCharset.empty(),
                                      !insideMultiplexer(term) && !drawsTheSetsBlockAsABox(term));
  d.enterFullScreen = stringCapability(enter_ca_mode);
  d.leaveFullScreen = stringCapability(exit_ca_mode);
  d.keypadOn = stringCapability(keypad_xmit);
  d.keypadOff = stringCapability(keypad_local);
  if (const std::string shape = numberFormatCapability(extended("Ss"), 1); !shape.empty()) {
    if (const char* underline = tiparm(shape.c_str(), 3)) d.painter.underlineCursor = underline;
  }
  d.height = numberCapability(lines, 24);
  d.width = numberCapability(columns, 80);
  del_curterm(cur_term);
  if (d.painter.cursorAddress.empty()) {
    error = "veltrane: the terminal type '" + shownTerm + "' cannot move the cursor";
    if (!addressFault.empty()) error += ": its cup " + addressFault;
    return false;
  }
  return true;
}

}  // namespace veltrane
