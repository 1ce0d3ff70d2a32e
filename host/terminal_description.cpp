#include "host/terminal_description.h"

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

namespace veltrane {

namespace {

// Removes the padding of a terminfo string ($<5>, $<2*/>): delays for terminals of the past,
// which no terminal of today needs, and which would show as text if sent. Every string the
// terminal is sent comes through here, the crash handler's prepared bytes too.
void removePadding(std::string& text) {
  std::size_t at = 0;
  while ((at = text.find("$<", at)) != std::string::npos) {
    std::size_t end = at + 2;
    while (end < text.size() && std::strchr("0123456789.*/", text[end]) != nullptr) ++end;
    if (end < text.size() && text[end] == '>') {
      text.erase(at, end + 1 - at);
    } else {
      at += 2;
    }
  }
}

// A string capability of the loaded entry without its padding, empty when the terminal has
// none.
std::string stringCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string text = value;
  removePadding(text);
  return text;
}

// Whether the parameters of a terminfo string are all numbers: no %s or %l (with or without
// printf flags, width and precision) anywhere. Where a string takes a text, the terminfo
// library would take the number it is handed for the address of that text.
bool takesOnlyNumbers(std::string_view format) {
  constexpr std::string_view kPrintfFlags = "-+# .0123456789";
  constexpr std::size_t npos = std::string_view::npos;
  for (std::size_t at = 0; at < format.size(); ++at) {
    if (format[at] != '%' || ++at == format.size()) continue;
    switch (format[at]) {
      case '%':  // a percent sign as text
        continue;
      case '\'':  // a character constant, %'c'
        at += 2;
        continue;
      case '{':  // a number constant, %{12}
        at = std::min(format.find('}', at), format.size());
        continue;
      case 'p':  // the parameter or variable named by the next character
      case 'P':
      case 'g':
        ++at;
        continue;
      default:
        break;
    }
    // Anything else is looked at as an output conversion, which the flags, width and
    // precision may come before; what is not one is then taken as it comes.
    std::size_t conversion = at;
    if (format[conversion] == ':') ++conversion;
    while (conversion < format.size() && kPrintfFlags.find(format[conversion]) != npos) {
      ++conversion;
    }
    if (conversion < format.size() && (format[conversion] == 's' || format[conversion] == 'l')) {
      return false;
    }
  }
  return true;
}

// A string capability that is expanded with numbers; empty when the terminal has none or its
// parameters are not all numbers.
std::string numberFormatCapability(const char* name) {
  std::string text = stringCapability(name);
  if (!takesOnlyNumbers(text)) text.clear();
  return text;
}

bool flagCapability(const char* name) { return tigetflag(name) > 0; }

int numberCapability(const char* name, int otherwise) {
  const int value = tigetnum(name);
  return value > 0 ? value : otherwise;
}

CellPainter::Capabilities painterCapabilities() {
  CellPainter::Capabilities c;
  c.cursorAddress = numberFormatCapability("cup");
  c.cursorHome = stringCapability("home");
  c.columnAddress = numberFormatCapability("hpa");
  c.cursorForward = numberFormatCapability("cuf");
  c.cursorForward1 = stringCapability("cuf1");
  c.cursorBackward = numberFormatCapability("cub");
  c.cursorBackward1 = stringCapability("cub1");
  c.cursorDown = numberFormatCapability("cud");
  c.cursorDown1 = stringCapability("cud1");
  c.cursorUp = numberFormatCapability("cuu");
  c.cursorUp1 = stringCapability("cuu1");
  c.rowAddress = numberFormatCapability("vpa");
  c.carriageReturn = stringCapability("cr");
  c.clearScreen = stringCapability("clear");
  c.resetAttributes = stringCapability("sgr0");
  c.originalColours = stringCapability("op");
  c.setForeground = numberFormatCapability("setaf");
  c.setBackground = numberFormatCapability("setab");
  c.setForegroundPc = numberFormatCapability("setf");
  c.setBackgroundPc = numberFormatCapability("setb");
  c.bold = stringCapability("bold");
  c.blink = stringCapability("blink");
  c.reverse = stringCapability("rev");
  c.enableAlternateCharset = stringCapability("enacs");
  c.enterAlternateCharset = stringCapability("smacs");
  c.exitAlternateCharset = stringCapability("rmacs");
  c.marginsOff = stringCapability("rmam");
  c.marginsOn = stringCapability("smam");
  c.hideCursor = stringCapability("civis");
  c.showCursor = stringCapability("cnorm");
  c.resetCursorShape = stringCapability("Se");
  c.autoMargins = flagCapability("am");
  c.wrapsLate = flagCapability("xenl");
  return c;
}

CellPainter::ColourMode colourMode(const CellPainter::Capabilities& c) {
  // The painter sets colours by number, so the number of colour pairs does not matter.
  const bool settable = (!c.setForeground.empty() && !c.setBackground.empty()) ||
                        (!c.setForegroundPc.empty() && !c.setBackgroundPc.empty());
  const int colours = numberCapability("colors", 0);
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
// tmux a thin bar. Through one the block keeps its stand-in.
CellPainter::GlyphTable lineDrawingGlyphs(const std::string& acsc, bool canSwitchCharset,
                                          bool multiplexer) {
  CellPainter::GlyphTable table{};
  for (int code = 0; code < 256; ++code) {
    CellPainter::Glyph& entry = table[static_cast<std::size_t>(code)];
    entry.bytes[0] = cp437ToAscii(static_cast<std::uint8_t>(code));
    entry.length = 1;
  }
  if (!canSwitchCharset) return table;
  for (const LineDrawing& line : kLineDrawing) {
    if (multiplexer && line.code == 219) continue;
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
  d.painter = painterCapabilities();
  // NO_COLOR, set and not empty, asks for no colours: drawn as on a terminal without them.
  const char* noColour = std::getenv("NO_COLOR");
  d.colours = noColour != nullptr && *noColour != '\0' ? CellPainter::ColourMode::kNone
                                                       : colourMode(d.painter);
  d.glyphs = utf8 ? CellPainter::utf8Glyphs()
                  : lineDrawingGlyphs(stringCapability("acsc"),
                                      !d.painter.enterAlternateCharset.empty() &&
                                          !d.painter.exitAlternateCharset.empty(),
                                      insideMultiplexer(term));
  d.enterFullScreen = stringCapability("smcup");
  d.leaveFullScreen = stringCapability("rmcup");
  d.keypadOn = stringCapability("smkx");
  d.keypadOff = stringCapability("rmkx");
  if (const std::string shape = numberFormatCapability("Ss"); !shape.empty()) {
    if (const char* underline = tiparm(shape.c_str(), 3)) d.painter.underlineCursor = underline;
  }
  d.height = numberCapability("lines", 24);
  d.width = numberCapability("cols", 80);
  const bool cursorAddressTakesText =
      d.painter.cursorAddress.empty() && !stringCapability("cup").empty();
  del_curterm(cur_term);
  if (d.painter.cursorAddress.empty()) {
    error = "veltrane: the terminal type '" + shownTerm + "' cannot move the cursor";
    if (cursorAddressTakesText) error += ": its cup takes text, not numbers";
    return false;
  }
  return true;
}

}  // namespace veltrane
