// Where the shell's screens stand, for the tests that compare a part of them.
#pragma once

namespace veltrane::shell_test {

// The menu panel: rows 5-16, columns 16-61.
bool insideMenuPanel(int row, int column);

}  // namespace veltrane::shell_test
