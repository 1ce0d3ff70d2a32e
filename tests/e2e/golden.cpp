/*
 * Compares a terminal session's picture with one stored as text, and splits such a picture into
 * its parts. showsGolden reads the expected text through goldenPicture and polls the session until
 * its picture equals it exactly. Only when the deadline passes are both texts cut into lines and
 * paired by position for the failure message. With the update variable set, the comparison is
 * skipped and the file is written from the session. parsePicture stands apart from this path and
 * works on any picture text.
 */
#include "tests/e2e/golden.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace veltrane::e2e {

namespace {

std::string pathOf(const std::string& name) {
  return std::string(VELTRANE_GOLDEN_DIR) + "/" + name;
}

// A final line feed adds no empty line: "a\nb\n" and "a\nb" both give two lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::string comments(const std::string& name) {
  std::ifstream file(pathOf(name));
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

}  // namespace

std::string goldenPicture(const std::string& name) {
  std::ifstream file(pathOf(name));
  std::string picture;
  for (std::string line; std::getline(file, line);) {
    if (!line.starts_with('#')) picture += line + "\n";
  }
  return picture;
}

Picture parsePicture(const std::string& picture) {
  Picture parts;
  const std::vector<std::string> lines = linesOf(picture);
  std::size_t at = 0;
  if (at < lines.size()) parts.cursor = lines[at++];
  // A blank row still holds its closing '|', so only the separator line is empty and ends the
  // glyph rows.
  for (; at < lines.size() && !lines[at].empty(); ++at) {
    std::u32string row;
    for (std::size_t i = 0; i < lines[at].size();) {  // UTF-8, as the picture writes it
      const auto lead = static_cast<unsigned char>(lines[at][i]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      // Keeps the lead byte's payload bits; each following byte adds six. E2 94 80 has length 3
      // and mask 0x0F: 2, then 0x94, then 0x2500.
      char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
      for (std::size_t k = 1; k < length && i + k < lines[at].size(); ++k) {
        point = (point << 6) | (static_cast<unsigned char>(lines[at][i + k]) & 0x3F);
      }
      row += point;
      i += length;
    }
    // Takes off one bar only, so a '|' glyph in the last column survives: "ab||" becomes "ab|".
    if (!row.empty() && row.back() == U'|') row.pop_back();
    parts.glyphs.push_back(row);
  }
  // The first step passes the empty separator. If the text ended before it, the index is beyond
  // the end and attributes and legend stay empty.
  for (++at; at < lines.size() && !lines[at].starts_with("legend"); ++at) {
    std::string row = lines[at];
    if (!row.empty() && row.back() == '|') row.pop_back();
    parts.attributes.push_back(row);
  }
  if (at < lines.size()) parts.legend = lines[at];
  return parts;
}

::testing::AssertionResult showsGolden(PtySession& session, const std::string& name,
                                       Milliseconds deadline) {
  if (const char* update = std::getenv("VELTRANE_UPDATE_GOLDEN"); update && *update == '1') {
    session.waitFor([] { return false; }, Milliseconds(500));  // let the screen settle
    std::ofstream(pathOf(name)) << comments(name) << session.picture();
    return ::testing::AssertionSuccess() << "wrote " << pathOf(name);
  }
  const std::string expected = goldenPicture(name);
  // A file that cannot be opened yields no lines, so it ends here at once instead of waiting out
  // the deadline.
  if (expected.empty()) return ::testing::AssertionFailure() << "no golden file " << pathOf(name);
  if (session.waitFor([&] { return session.picture() == expected; }, deadline)) {
    return ::testing::AssertionSuccess();
  }
  // Taken once, so the differences and the printed picture describe the same screen even if output
  // is still arriving.
  const std::string shown = session.picture();
  return ::testing::AssertionFailure() << "the screen differs from " << pathOf(name) << "\n"
                                       << differences(expected, shown) << "expected picture:\n"
                                       << expected << "shown picture:\n"
                                       << shown << "standard error:\n"
                                       << session.errorOutput();
}

}  // namespace veltrane::e2e
