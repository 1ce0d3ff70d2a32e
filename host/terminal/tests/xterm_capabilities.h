// The terminfo strings of xterm-256color, for the painter's tests and measurements.
#pragma once

#include "host/terminal/cell_painter.h"

namespace veltrane {

// The strings of xterm-256color (xterm's own differ only in having no 16-colour setaf).
inline CellPainter::Capabilities xtermCapabilities() {
  CellPainter::Capabilities c;
  c.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
  c.cursorHome = "\x1b[H";
  c.columnAddress = "\x1b[%i%p1%dG";
  c.cursorForward = "\x1b[%p1%dC";
  c.cursorForward1 = "\x1b[C";
  c.cursorBackward = "\x1b[%p1%dD";
  c.cursorBackward1 = "\b";
  c.cursorDown = "\x1b[%p1%dB";
  c.cursorDown1 = "\n";
  c.cursorUp = "\x1b[%p1%dA";
  c.cursorUp1 = "\x1b[A";
  c.rowAddress = "\x1b[%i%p1%dd";
  c.carriageReturn = "\r";
  c.clearScreen = "\x1b[H\x1b[2J";
  c.resetAttributes = "\x1b(B\x1b[m";
  c.originalColours = "\x1b[39;49m";
  c.setForeground = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  c.setBackground = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  c.bold = "\x1b[1m";
  c.blink = "\x1b[5m";
  c.reverse = "\x1b[7m";
  c.enterAlternateCharset = "\x1b(0";
  c.exitAlternateCharset = "\x1b(B";
  c.marginsOff = "\x1b[?7l";
  c.marginsOn = "\x1b[?7h";
  c.autoMargins = true;
  c.wrapsLate = true;
  return c;
}

}  // namespace veltrane
