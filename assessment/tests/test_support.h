// Reading the screen back, and temporary places for printed pages.
#pragma once

#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assessment/scores.h"
#include "console/memory_terminal.h"
#include "console/screen.h"

namespace veltrane::testing {

// The characters of a row, without its trailing blanks.
inline std::string rowText(const Screen& screen, int row) {
  std::string text;
  for (int column = 0; column < kColumns; ++column) {
    text += static_cast<char>(screen.cell(row, column).character);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The attributes of a row as runs, e.g. "12x22 7x58".
inline std::string attributeRuns(const Screen& screen, int row) {
  std::string runs;
  int column = 0;
  while (column < kColumns) {
    const int attribute = screen.cell(row, column).attribute;
    int length = 0;
    while (column < kColumns && screen.cell(row, column).attribute == attribute) {
      ++column;
      ++length;
    }
    if (!runs.empty()) runs += ' ';
    runs += std::to_string(attribute) + "x" + std::to_string(length);
  }
  return runs;
}

// Every row of the screen, so that a failure shows the whole picture.
inline std::vector<std::string> allRows(const Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 0; row < kRows; ++row) rows.push_back(rowText(screen, row));
  return rows;
}

// The rows given, every other row blank.
inline std::vector<std::string> expectedRows(
    std::initializer_list<std::pair<int, std::string>> given) {
  std::vector<std::string> rows(kRows);
  for (const auto& [row, text] : given) rows[static_cast<std::size_t>(row)] = text;
  return rows;
}

// Keys for a MemoryTerminal: every byte of the text, Enter written as \r.
inline std::vector<int> typed(std::string_view text) {
  std::vector<int> keys;
  for (const char byte : text) keys.push_back(static_cast<unsigned char>(byte));
  return keys;
}
// One text for each answer, so that a script reads screen by screen.
inline std::vector<int> typed(std::initializer_list<std::string_view> answers) {
  std::vector<int> keys;
  for (const std::string_view answer : answers) {
    for (const int key : typed(answer)) keys.push_back(key);
  }
  return keys;
}

inline void typeKeys(MemoryTerminal& terminal, const std::vector<int>& keys) {
  for (const int key : keys) terminal.type({key});
}

inline std::vector<int> operator+(std::vector<int> first, const std::vector<int>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

inline std::array<int, 8> fields(const AssessmentScores& scores) {
  return {scores.qualificationPoints, scores.experiencePoints, scores.agePoints,
          scores.settlementPoints,    scores.runningTotal,     scores.lastAnswer,
          scores.lastYesNo,           scores.extraBlocks};
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string fixture(std::string_view name) {
  return readFile(std::filesystem::path(VELTRANE_FIXTURES) / name);
}

// A directory of its own under /tmp, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltrane-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace veltrane::testing
