// Reading the screen back, keys for a run, and score records.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assessment/scores.h"
#include "console/memory_terminal.h"
#include "console/screen.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace veltrane::assessment_test {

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
  for (int row = 0; row < kRows; ++row) rows.push_back(test_support::rowText(screen, row));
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

// A record with the points of the four categories, and a running total that the results
// screen and the report never show.
inline AssessmentScores categories(int qualification, int experience, int age, int settlement) {
  AssessmentScores scores;
  scores.qualificationPoints = static_cast<std::int16_t>(qualification);
  scores.experiencePoints = static_cast<std::int16_t>(experience);
  scores.agePoints = static_cast<std::int16_t>(age);
  scores.settlementPoints = static_cast<std::int16_t>(settlement);
  scores.runningTotal = 46;
  return scores;
}

// The category points, with the record's other fields set as a run leaves them: the results
// screen clears every field.
inline AssessmentScores categoriesAndLeftovers(int qualification, int experience, int age,
                                               int settlement) {
  AssessmentScores scores = categories(qualification, experience, age, settlement);
  scores.lastAnswer = '2';
  scores.lastYesNo = 'y';
  scores.extraBlocks = 3;
  return scores;
}

inline std::array<int, 8> fields(const AssessmentScores& scores) {
  return {scores.qualificationPoints, scores.experiencePoints, scores.agePoints,
          scores.settlementPoints,    scores.runningTotal,     scores.lastAnswer,
          scores.lastYesNo,           scores.extraBlocks};
}

}  // namespace veltrane::assessment_test
