/*
 * Holds the bounds of the menu panel, edges included: 12 rows by 46 columns.
 */
#include "shell/tests/pictures.h"

namespace veltrane::shell_test {

bool insideMenuPanel(int row, int column) {
  return row >= 5 && row <= 16 && column >= 16 && column <= 61;
}

}  // namespace veltrane::shell_test
