// What the real terminal can do, read from its terminfo entry once at start.
#pragma once

#include <string>

#include "host/terminal/cell_painter.h"

namespace veltrane {

struct TerminalDescription {
  CellPainter::Capabilities painter;
  CellPainter::ColourMode colours = CellPainter::ColourMode::kNone;
  CellPainter::GlyphTable glyphs{};
  std::string enterFullScreen;  // smcup: the alternate screen, where the terminal has one
  std::string leaveFullScreen;  // rmcup
  std::string keypadOn;         // smkx
  std::string keypadOff;        // rmkx
  int height = 24;              // the size the entry gives, for a terminal that tells none
  int width = 80;
  bool known = false;  // terminfo has an entry for the type (that may still not move the cursor)
};

// Reads the terminfo entry of the terminal type term, for glyphs of a UTF-8 locale or not
// (outside one, the block from the line-drawing set only where no multiplexer runs: TERM names
// none and neither STY nor TMUX is set).
// Returns false and sets error to one line for the user when the type is unknown or cannot
// move the cursor (and why, where its cursor address is there but unsound). A string with a
// padding out of bounds counts as missing, and so does a string the program expands with
// numbers whose parameters take a text (%s, %l), that names a parameter it is not handed, whose
// stack runs over or under, or whose expansion fails: the terminfo library is never handed a
// number for a text nor asked for what was never passed, and nothing it would give wrong or not
// at all is sent. Writes nothing to the terminal and keeps no entry loaded.
bool describeTerminal(const char* term, bool utf8, TerminalDescription& description,
                      std::string& error);

}  // namespace veltrane
