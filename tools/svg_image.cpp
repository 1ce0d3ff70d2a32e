/*
 * Turns a text screen into one self-contained SVG string. The picture is built in layers, each
 * painting over the one before: a black ground, cell backgrounds, block characters, glyphs and
 * last the cursor. The three cell layers walk each row through a shared run finder that joins
 * neighbouring cells with equal keys, and everything is appended to the same output string.
 */
#include "tools/svg_image.h"

#include <functional>

#include "console/cp437.h"
#include "console/utf8.h"

namespace veltrane::tools {

namespace {

// How a character is drawn: the block elements are filled rectangles, blanks nothing.
enum class Shape { kBlank, kGlyph, kFull, kLowerHalf, kUpperHalf, kLeftHalf, kRightHalf };

// Takes code page 437 codes. Blocks become rectangles, so that they meet at the cell edges
// whatever font the viewer has; codes not listed here are left to the font.
Shape shapeOf(std::uint8_t character) {
  switch (character) {
    case 0:
    case ' ':
    case 255:  // no-break space
      return Shape::kBlank;
    case 219:
      return Shape::kFull;
    case 220:
      return Shape::kLowerHalf;
    case 223:
      return Shape::kUpperHalf;
    case 221:
      return Shape::kLeftHalf;
    case 222:
      return Shape::kRightHalf;
    default:
      return Shape::kGlyph;
  }
}

// The attribute byte holds the foreground in bits 0 to 3, the background in bits 4 to 6 and
// blinking in bit 7: 0x9E is foreground 14 on background 1, blinking.
int foreground(const Cell& cell) { return cell.attribute & 0x0F; }
int background(const Cell& cell) { return (cell.attribute >> 4) & 0x07; }
bool blinks(const Cell& cell) { return (cell.attribute & 0x80) != 0; }

// Calls draw(first, end) for every run of neighbouring cells of the row with the same key;
// a key of -1 draws nothing.
void forEachRun(const Screen& screen, int row, const std::function<int(const Cell&)>& key,
                const std::function<void(int, int)>& draw) {
  // Runs are half-open, and end starts one past column, so every pass moves on by at least one
  // cell. Cells with key -1 are gathered into runs too, then skipped.
  int column = 0;
  while (column < kColumns) {
    const int runKey = key(screen.cell(row, column));
    int end = column + 1;
    while (end < kColumns && key(screen.cell(row, end)) == runKey) ++end;
    if (runKey != -1) draw(column, end);
    column = end;
  }
}

// Text for inside an element or an attribute value.
void appendEscaped(char32_t point, std::string& out) {
  switch (point) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      appendUtf8(out, point);
  }
}

// The index is not checked here: it must lie within the palette, as the 0 to 15 of foreground()
// and the 0 to 7 of background() are meant to.
std::string colour(int index) { return std::string(kPcColours[static_cast<std::size_t>(index)]); }

std::string blinkClass(bool blink) { return blink ? " class=\"blink\"" : ""; }

void appendRect(int x, int y, int width, int height, int colourIndex, bool blink,
                std::string& out) {
  out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" fill=\"" +
         colour(colourIndex) + "\"" + blinkClass(blink) + "/>\n";
}

void appendBackgrounds(const Screen& screen, int row, std::string& out) {
  // Background 0 needs no rectangle, because the whole picture is already filled with colour 0.
  // Five neighbouring cells with background 1 from column 10 give one rectangle at 10 *
  // kCellWidth, 5 * kCellWidth wide.
  forEachRun(
      screen, row, [](const Cell& cell) { return background(cell) == 0 ? -1 : background(cell); },
      [&](int first, int end) {
        // Never blinks, even where the attribute's blink bit is set: only the character goes on
        // and off, over a steady background.
        appendRect(first * kCellWidth, row * kCellHeight, (end - first) * kCellWidth, kCellHeight,
                   background(screen.cell(row, first)), false, out);
      });
}

// Full and half blocks of one colour next to each other become one rectangle.
void appendBlocks(const Screen& screen, int row, std::string& out) {
  const auto key = [](const Cell& cell) {
    const Shape shape = shapeOf(cell.character);
    if (shape == Shape::kBlank || shape == Shape::kGlyph) return -1;
    // Shape and attribute byte share one key without colliding: a full block (2) with attribute
    // 0x1F gives 2 * 256 + 31 = 543. A run therefore has one shape, one colour and one blink
    // state, and its first cell can stand for all of it.
    return static_cast<int>(shape) * 256 + cell.attribute;
  };
  forEachRun(screen, row, key, [&](int first, int end) {
    const Cell& cell = screen.cell(row, first);
    const int x = first * kCellWidth;
    const int y = row * kCellHeight;
    const int width = (end - first) * kCellWidth;
    const int half = kCellHeight / 2;
    switch (shapeOf(cell.character)) {
      case Shape::kFull:
        appendRect(x, y, width, kCellHeight, foreground(cell), blinks(cell), out);
        break;
      case Shape::kLowerHalf:
        // The lower half takes what the upper half leaves, so the two together fill the cell even
        // if its height is odd.
        appendRect(x, y + half, width, kCellHeight - half, foreground(cell), blinks(cell), out);
        break;
      case Shape::kUpperHalf:
        appendRect(x, y, width, half, foreground(cell), blinks(cell), out);
        break;
      default:  // left and right halves: one rectangle per cell
        // Merging these would cover the other half of each cell, where the background has to show.
        for (int column = first; column < end; ++column) {
          const int left = column * kCellWidth +
                           (shapeOf(cell.character) == Shape::kRightHalf ? kCellWidth / 2 : 0);
          appendRect(left, y, kCellWidth / 2, kCellHeight, foreground(cell), blinks(cell), out);
        }
    }
  });
}

// Every glyph has its own x, so that a font whose advance is not exactly one cell still puts
// each character in its column.
void appendText(const Screen& screen, int row, std::string& out) {
  // Blanks and blocks end a run, so no text element contains a space that a viewer could collapse,
  // which would put the list of x positions out of step with the glyphs.
  const auto key = [](const Cell& cell) {
    return shapeOf(cell.character) == Shape::kGlyph ? cell.attribute : -1;
  };
  forEachRun(screen, row, key, [&](int first, int end) {
    const Cell& cell = screen.cell(row, first);
    std::string positions;
    std::string glyphs;
    for (int column = first; column < end; ++column) {
      if (!positions.empty()) positions += ' ';
      positions += std::to_string(column * kCellWidth);
      appendEscaped(cp437ToUnicode(screen.cell(row, column).character), glyphs);
    }
    // In SVG, y is the baseline of the text and not its top, hence the 15 units down from the top
    // of the cell.
    out += "<text x=\"" + positions + "\" y=\"" + std::to_string(row * kCellHeight + 15) +
           "\" fill=\"" + colour(foreground(cell)) + "\"" + blinkClass(blinks(cell)) + ">" +
           glyphs + "</text>\n";
  });
}

// The PC's cursor: a line under the cell, in the colour of the cell's text.
void appendCursor(const Screen& screen, std::string& out) {
  if (!screen.cursorVisible()) return;
  const int row = screen.cursorRow();
  const int column = screen.cursorColumn();
  const Cell& cell = screen.cell(row, column);
  // Two units high, starting three above the bottom edge, which leaves one unit free beneath it.
  appendRect(column * kCellWidth, row * kCellHeight + kCellHeight - 3, kCellWidth, 2,
             foreground(cell), false, out);
}

}  // namespace

std::string screenToSvg(const Screen& screen, std::string_view title) {
  const std::string width = std::to_string(kColumns * kCellWidth);
  const std::string height = std::to_string(kRows * kCellHeight);
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" +
                    height + "\" viewBox=\"0 0 " + width + " " + height +
                    "\" role=\"img\" aria-labelledby=\"title\">\n";
  out += "<title id=\"title\">";
  for (const char c : title) {
    // Bytes of a UTF-8 title pass as they are; only the markup characters are escaped.
    if (static_cast<unsigned char>(c) < 0x80) {
      appendEscaped(static_cast<char32_t>(c), out);
    } else {
      out += c;
    }
  }
  out += "</title>\n";
  // With step-end each keyframe holds until the next, so a blinking element shows for the first
  // half of every second and is hidden for the second half.
  out +=
      "<style>text{font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Menlo,Consolas,"
      "monospace;font-size:16.5px}.blink{animation:blink 1s step-end infinite}"
      "@keyframes blink{50%{visibility:hidden}}</style>\n";
  out += "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"" + colour(0) + "\"/>\n";
  // Each layer is finished for all rows before the next begins. Backgrounds have to come before
  // blocks and text, since SVG paints in document order and would otherwise cover the characters.
  for (int row = 0; row < kRows; ++row) appendBackgrounds(screen, row, out);
  for (int row = 0; row < kRows; ++row) appendBlocks(screen, row, out);
  for (int row = 0; row < kRows; ++row) appendText(screen, row, out);
  appendCursor(screen, out);
  out += "</svg>\n";
  return out;
}

}  // namespace veltrane::tools
