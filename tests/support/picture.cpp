#include "tests/support/picture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "console/cp437.h"
#include "console/utf8.h"
#include "tests/support/text.h"

namespace veltrane::test_support {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Reading stops at the first line without '#', so only the block of comments at the top is kept; a
// missing file gives an empty string.
std::string comments(const std::string& name) {
  std::ifstream file(goldenPath(name));
  std::string kept;
  for (std::string line; std::getline(file, line) && line.starts_with('#');) kept += line + "\n";
  return kept;
}

// The lines that differ, each as the expected and the shown line.
std::string differences(const std::string& expected, const std::string& shown) {
  const std::vector<std::string> want = linesOf(expected);
  const std::vector<std::string> got = linesOf(shown);
  std::string text;
  // Counting to the longer of the two lets a missing or surplus line show up as "(none)".
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string a = i < want.size() ? want[i] : "(none)";
    const std::string b = i < got.size() ? got[i] : "(none)";
    if (a == b) continue;
    text += "line " + std::to_string(i + 1) + "\n  expected " + a + "\n  shown    " + b + "\n";
  }
  return text;
}

// A line as the message shows it: a control character or a byte outside ASCII as \xHH, so that
// a carriage return or a code page 437 byte is seen and does not garble the terminal.
std::string visible(const std::string& line) {
  std::string shown;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      shown += c;
    } else {
      shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    }
  }
  return shown;
}

// The lines of text, each with the line feed that ends it, if any: a text that ends without one
// differs from one that ends with one.
std::vector<std::string> linesWithEnds(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, next - at));
    at = next;
  }
  return lines;
}

// A diff of two texts as lines, from their longest common run of lines: "-" a line of the
// expected text that is not shown, after its number in the file, and "+" a shown line that was
// not expected, after the number it would have in the file written from what was shown (the
// text's first line is the file's line firstLine).
std::string lineDiff(const std::string& expected, const std::string& shown, const std::string& file,
                     std::size_t firstLine) {
  const std::vector<std::string> a = linesWithEnds(expected);
  const std::vector<std::string> b = linesWithEnds(shown);
  // common[i][j]: the longest common run of lines of a[i..] and b[j..].
  std::vector<std::vector<std::size_t>> common(a.size() + 1,
                                               std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      common[i][j] =
          a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  const auto line = [](const std::string& text) {
    const bool ended = !text.empty() && text.back() == '\n';
    return visible(ended ? text.substr(0, text.size() - 1) : text) +
           (ended ? "" : " (no line feed at the end)");
  };
  std::string text;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      ++i;
      ++j;
    } else if (i < a.size() && (j == b.size() || common[i + 1][j] >= common[i][j + 1])) {
      text += file + ":" + std::to_string(firstLine + i) + ": - " + line(a[i]) + "\n";
      ++i;
    } else {
      text += file + ":" + std::to_string(firstLine + j) + ": + " + line(b[j]) + "\n";
      ++j;
    }
  }
  return text;
}

constexpr char32_t kBlock = U'\u2588';

// A steady full block as the cell of its colour that a person sees.
PictureCell asSeen(PictureCell cell) {
  // Bit 7 is blink. A blinking or underlined block is not the same as a plain coloured cell, so it
  // stays a block.
  if (cell.glyph != kBlock || (cell.attribute & 0x80) != 0 || cell.underline) return cell;
  const std::uint8_t colour = cell.attribute & 0x0F;
  // The hidden background is dropped here: 1C and 0C both become a block with 0C.
  if (colour >= 8) return {kBlock, colour, false};
  // The colour moves into the background bits and the foreground becomes 7, the form drawPicture
  // gives a blank: a block in 04 becomes a blank with 47.
  return {U' ', static_cast<std::uint8_t>(colour << 4 | 0x07), false};
}

}  // namespace

std::string drawPicture(int rows, int columns,
                        const std::function<PictureCell(int row, int column)>& cellAt,
                        const PictureCursor& cursor, Blanks blanks) {
  std::string glyphs;
  std::string attributes;
  std::map<std::uint8_t, char> legend;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      PictureCell shown = cellAt(row, column);
      if (blanks == Blanks::kAsShown) shown = asSeen(shown);
      appendUtf8(glyphs, shown.glyph);
      std::uint8_t value = shown.attribute;
      const bool blank = shown.glyph == U' ' && !shown.underline;
      if (blank && blanks == Blanks::kAsShown) {
        // Keeps the background bits alone and sets foreground 7, so 9E becomes 17, and a blank on
        // black becomes 07 whatever its foreground was.
        value = static_cast<std::uint8_t>((value & 0x70) | 0x07);
      }
      // A glyph in 07 is written as '7'; the dot is for blanks alone. With kExact a blank in 0F is
      // written as 'F'.
      if (blank && value == 0x07) {
        attributes += '.';
      } else if (value < 16) {
        attributes += kHex[value];
      } else {
        // The right side is evaluated before the new entry is made, so the first value gets 'a'.
        // Letters follow the order of first appearance, while the map lists the legend by value.
        if (!legend.contains(value)) legend[value] = static_cast<char>('a' + legend.size() % 26);
        attributes += legend[value];
      }
    }
    // The closing bar keeps trailing blanks visible and stops a row from ever being empty, which
    // parsePicture relies on to find the end of the glyphs.
    glyphs += "|\n";
    attributes += "|\n";
  }
  std::string text = "cursor " + std::to_string(cursor.row) + " " + std::to_string(cursor.column) +
                     (cursor.visible ? " shown\n" : " hidden\n");
  text += glyphs + "\n" + attributes + "legend";
  for (const auto& [value, letter] : legend) {
    text += std::string(" ") + letter + "=" + kHex[value >> 4] + kHex[value & 15];
  }
  return text + "\n";
}

std::string pictureOfCells(const std::function<Cell(int row, int column)>& cellAt,
                           const PictureCursor& cursor, Blanks blanks) {
  return drawPicture(
      kRows, kColumns,
      [&cellAt](int row, int column) {
        const Cell cell = cellAt(row, column);
        return PictureCell{cp437ToUnicode(cell.character), cell.attribute};
      },
      cursor, blanks);
}

std::string picture(const Screen& screen, Blanks blanks) {
  return pictureOfCells([&screen](int row, int column) { return screen.cell(row, column); },
                        {screen.cursorRow(), screen.cursorColumn(), screen.cursorVisible()},
                        blanks);
}

std::string goldenPath(const std::string& name) {
  return std::string(VELTRANE_GOLDEN_DIR) + "/" + name;
}

std::string goldenPicture(const std::string& name) {
  // A missing file gives an empty string, which matchesGolden reports as having no golden file.
  // Unlike comments(), this leaves out '#' lines wherever they stand.
  std::ifstream file(goldenPath(name));
  std::string picture;
  for (std::string line; std::getline(file, line);) {
    if (!line.starts_with('#')) picture += line + "\n";
  }
  return picture;
}

bool updatingGolden() {
  const char* update = std::getenv("VELTRANE_UPDATE_GOLDEN");
  return update != nullptr && *update == '1';
}

void writeGolden(const std::string& name, const std::string& picture) {
  // Tests that run at the same time may write the same file: each renames a whole file of its
  // own into place, so that none reads the comments from a file half written.
  const std::string kept = comments(name);
  const std::string path = goldenPath(name);
  // The process id keeps the names of simultaneous writers apart, and staying in the same
  // directory lets the rename replace the file in one step.
  const std::string written = path + ".new-" + std::to_string(getpid());
  // The temporary stream is closed at the end of this statement, so the text is written out before
  // the rename.
  std::ofstream(written) << kept << picture;
  std::filesystem::rename(written, path);
}

::testing::AssertionResult samePicture(const std::string& expected, const std::string& shown) {
  if (expected == shown) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences(expected, shown) << "expected picture:\n"
                                       << expected << "shown picture:\n"
                                       << shown;
}

::testing::AssertionResult matchesGolden(const std::string& picture, const std::string& name) {
  if (updatingGolden()) {
    writeGolden(name, picture);
    return ::testing::AssertionSuccess() << "wrote " << goldenPath(name);
  }
  const std::string golden = goldenPicture(name);
  if (golden.empty()) return ::testing::AssertionFailure() << "no golden file " << goldenPath(name);
  ::testing::AssertionResult same = samePicture(blocksAsSeen(golden), blocksAsSeen(picture));
  if (!same)
    return ::testing::AssertionFailure() << "the screen differs from " << goldenPath(name) << "\n"
                                         << same.message();
  return same;
}

namespace {

// The golden file's lines: how many comment lines it starts with, and the rest as they are.
struct GoldenText {
  std::size_t commentLines = 0;
  std::string text;
  bool found = false;
};

GoldenText goldenText(const std::string& name, bool withComments) {
  GoldenText golden;
  std::ifstream file(goldenPath(name), std::ios::binary);
  if (!file) return golden;
  golden.found = true;
  const std::string whole{std::istreambuf_iterator<char>(file), {}};
  std::size_t at = 0;
  while (withComments && at < whole.size() && whole[at] == '#') {
    const std::size_t end = whole.find('\n', at);
    at = end == std::string::npos ? whole.size() : end + 1;
    ++golden.commentLines;
  }
  golden.text = whole.substr(at);
  return golden;
}

// Each file renamed whole into place, as writeGolden does.
void writeWhole(const std::string& path, const std::string& bytes) {
  const std::string written = path + ".new-" + std::to_string(getpid());
  std::ofstream(written, std::ios::binary) << bytes;
  std::filesystem::rename(written, path);
}

::testing::AssertionResult matchesGoldenFile(const std::string& text, const std::string& name,
                                             bool withComments) {
  const GoldenText golden = goldenText(name, withComments);
  if (updatingGolden()) {
    if (!golden.found || golden.text != text) {
      writeWhole(goldenPath(name), (withComments ? comments(name) : std::string()) + text);
    }
    return ::testing::AssertionSuccess() << "wrote " << goldenPath(name);
  }
  if (!golden.found) return ::testing::AssertionFailure() << "no golden file " << goldenPath(name);
  if (golden.text == text) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "what the test saw differs from " << goldenPath(name)
         << " (-: the file's line; +: the line as VELTRANE_UPDATE_GOLDEN=1 would write it):\n"
         << lineDiff(golden.text, text, goldenPath(name), golden.commentLines + 1);
}

}  // namespace

::testing::AssertionResult matchesGoldenText(const std::string& text, const std::string& name) {
  return matchesGoldenFile(text, name, true);
}

::testing::AssertionResult matchesGoldenBytes(const std::string& bytes, const std::string& name) {
  return matchesGoldenFile(bytes, name, false);
}

Picture parsePicture(const std::string& picture) {
  Picture parts;
  const std::vector<std::string> lines = linesOf(picture);
  std::size_t at = 0;
  if (at < lines.size()) parts.cursor = lines[at++];
  for (; at < lines.size() && !lines[at].empty(); ++at) {
    std::u32string row = decodeUtf8(lines[at]);
    if (row.empty() || row.back() != U'|') return {};
    row.pop_back();
    parts.glyphs.push_back(row);
  }
  for (++at; at < lines.size() && !lines[at].starts_with("legend"); ++at) {
    std::string row = lines[at];
    if (row.empty() || row.back() != '|') return {};
    row.pop_back();
    parts.attributes.push_back(row);
  }
  if (at < lines.size()) parts.legend = lines[at];
  const bool whole =
      parts.cursor.starts_with("cursor ") && !parts.legend.empty() &&
      parts.attributes.size() == parts.glyphs.size() &&
      std::all_of(
          parts.glyphs.begin(), parts.glyphs.end(),
          [&](const std::u32string& row) { return row.size() == parts.glyphs.front().size(); }) &&
      std::all_of(parts.attributes.begin(), parts.attributes.end(), [&](const std::string& row) {
        return row.size() == parts.glyphs.front().size();
      });
  return whole ? parts : Picture{};
}

namespace {

// The attribute byte of one character of a picture's attribute row.
std::uint8_t attributeOf(char shown, const std::string& legend) {
  if (shown == '.') return kNormalAttribute;
  // strchr also finds the string's terminating zero, hence the extra test. The digits are upper
  // case, so a legend letter such as 'a' is not taken for ten.
  if (const char* hex = std::strchr(kHex, shown); hex != nullptr && shown != '\0') {
    return static_cast<std::uint8_t>(hex - kHex);
  }
  // The blank before and the '=' after pin the match to an entry: 'a' in "legend a=84" gives 84
  // hex. A letter without an entry falls back to the normal attribute.
  const std::string key = std::string(" ") + shown + "=";
  const std::size_t at = legend.find(key);
  if (at == std::string::npos || at + key.size() + 2 > legend.size()) return kNormalAttribute;
  return static_cast<std::uint8_t>(std::stoi(legend.substr(at + key.size(), 2), nullptr, 16));
}

char32_t glyphWithoutUtf8(char32_t glyph) {
  const int code = unicodeToCp437(glyph);
  // A negative code means that the glyph has no place in code page 437, so it is left alone.
  if (code < 0) return glyph;
  switch (code) {
    case 179:
    case 191:
    case 192:
    case 196:
    case 197:
    case 217:
    case 218:
      return glyph;  // the line-drawing set shows them as they are
    case 176:
    case 177:
    case 178:
      return U'\u2592';  // its one shade
    default:
      return static_cast<char32_t>(
          static_cast<unsigned char>(cp437ToAscii(static_cast<std::uint8_t>(code))));
  }
}

std::uint8_t attributeWithoutColours(std::uint8_t attribute) {
  const int blink = attribute & 0x80;
  // Any background becomes reverse video and the bright bit is lost: 1E gives 70 and 9E gives F0.
  // On black the bright bit stays as bold, so 8C gives 8F.
  if ((attribute & 0x70) != 0) return static_cast<std::uint8_t>(0x70 | blink);  // reverse video
  return static_cast<std::uint8_t>(0x07 | (attribute & 0x08) | blink);
}

// The picture drawn again, each cell as change makes it; text that is no whole picture as it is.
std::string redrawn(const std::string& picture,
                    const std::function<PictureCell(PictureCell)>& change, Blanks blanks) {
  const Picture parts = parsePicture(picture);
  if (parts.glyphs.empty()) return picture;
  const int rows = static_cast<int>(parts.glyphs.size());
  const int columns = rows == 0 ? 0 : static_cast<int>(parts.glyphs[0].size());
  PictureCursor cursor;
  std::istringstream cursorLine(parts.cursor);
  std::string word;
  std::string visibility;
  cursorLine >> word >> cursor.row >> cursor.column >> visibility;
  cursor.visible = visibility == "shown";
  return drawPicture(
      rows, columns,
      [&](int row, int column) {
        PictureCell cell;
        cell.glyph = parts.glyphs[row][column];
        cell.attribute = attributeOf(parts.attributes[row][column], parts.legend);
        return change(cell);
      },
      cursor, blanks);
}

}  // namespace

std::string blocksAsSeen(const std::string& picture) {
  // kExact leaves the attributes of other blanks as they were; only steady blocks change.
  return redrawn(picture, asSeen, Blanks::kExact);
}

std::string shownAs(const std::string& picture, const Rendition& rendition) {
  return redrawn(
      picture,
      [&](PictureCell cell) {
        // A steady block is a cell of its colour on every terminal of the tests (each has
        // reverse video, where it lacks the colour as a background), in any locale.
        const bool solidBlock = cell.glyph == kBlock && (cell.attribute & 0x80) == 0;
        if (!rendition.utf8 && !solidBlock) cell.glyph = glyphWithoutUtf8(cell.glyph);
        if (!rendition.colours) cell.attribute = attributeWithoutColours(cell.attribute);
        return cell;
      },
      Blanks::kAsShown);
}

}  // namespace veltrane::test_support
