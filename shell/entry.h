// The program from start to end: the storage check, the terminal, the opening sparkle and the
// menu, and every way out.
#pragma once

namespace veltrane {

// Returns the exit status: 0 after the farewell, 1 when there is no usable terminal or the
// input ended, 2 when memory runs short (at start, with the terminal untouched, or later,
// after restoring it). A signal that asked the program to end ends it by that same signal,
// after the terminal has been restored.
int runProgram();

}  // namespace veltrane
