// Cells expected at given places of a screen, for tables of cases.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "console/screen.h"

namespace veltrane::furniture_test {

struct CellAt {
  int row;
  int column;
  Cell expected;
};

inline void expectCells(const Screen& screen, std::initializer_list<CellAt> cells) {
  for (const CellAt& at : cells) {
    EXPECT_EQ(screen.cell(at.row, at.column), at.expected) << at.row << "," << at.column;
  }
}

}  // namespace veltrane::furniture_test
