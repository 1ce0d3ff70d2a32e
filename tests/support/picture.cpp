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
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string a = i < want.size() ? want[i] : "(none)";
    const std::string b = i < got.size() ? got[i] : "(none)";
    if (a == b) continue;
    text += "line " + std::to_string(i + 1) + "\n  expected " + a + "\n  shown    " + b + "\n";
  }
  return text;
}

constexpr char32_t kBlock = U'\u2588';

// A steady full block as the cell of its colour that a person sees.
PictureCell asSeen(PictureCell cell) {
  if (cell.glyph != kBlock || (cell.attribute & 0x80) != 0 || cell.underline) return cell;
  const std::uint8_t colour = cell.attribute & 0x0F;
  if (colour >= 8) return {kBlock, colour, false};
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
        value = static_cast<std::uint8_t>((value & 0x70) | 0x07);
      }
      if (blank && value == 0x07) {
        attributes += '.';
      } else if (value < 16) {
        attributes += kHex[value];
      } else {
        if (!legend.contains(value)) legend[value] = static_cast<char>('a' + legend.size() % 26);
        attributes += legend[value];
      }
    }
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
  const std::string written = path + ".new-" + std::to_string(getpid());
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

Picture parsePicture(const std::string& picture) {
  Picture parts;
  const std::vector<std::string> lines = linesOf(picture);
  std::size_t at = 0;
  if (at < lines.size()) parts.cursor = lines[at++];
  for (; at < lines.size() && !lines[at].empty(); ++at) {
    std::u32string row = decodeUtf8(lines[at]);
    if (!row.empty() && row.back() == U'|') row.pop_back();
    parts.glyphs.push_back(row);
  }
  for (++at; at < lines.size() && !lines[at].starts_with("legend"); ++at) {
    std::string row = lines[at];
    if (!row.empty() && row.back() == '|') row.pop_back();
    parts.attributes.push_back(row);
  }
  if (at < lines.size()) parts.legend = lines[at];
  return parts;
}

namespace {

// The attribute byte of one character of a picture's attribute row.
std::uint8_t attributeOf(char shown, const std::string& legend) {
  if (shown == '.') return kNormalAttribute;
  if (const char* hex = std::strchr(kHex, shown); hex != nullptr && shown != '\0') {
    return static_cast<std::uint8_t>(hex - kHex);
  }
  const std::string key = std::string(" ") + shown + "=";
  const std::size_t at = legend.find(key);
  if (at == std::string::npos || at + key.size() + 2 > legend.size()) return kNormalAttribute;
  return static_cast<std::uint8_t>(std::stoi(legend.substr(at + key.size(), 2), nullptr, 16));
}

char32_t glyphWithoutUtf8(char32_t glyph) {
  const int code = unicodeToCp437(glyph);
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
  if ((attribute & 0x70) != 0) return static_cast<std::uint8_t>(0x70 | blink);  // reverse video
  return static_cast<std::uint8_t>(0x07 | (attribute & 0x08) | blink);
}

// The picture drawn again, each cell as change makes it.
std::string redrawn(const std::string& picture,
                    const std::function<PictureCell(PictureCell)>& change, Blanks blanks) {
  const Picture parts = parsePicture(picture);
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
