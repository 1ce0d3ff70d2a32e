// The program from start to end on a host: the opening sparkle and the menu, and every way out.
#pragma once

namespace veltrane {

class Host;

// Returns the exit status: 0 after the farewell, 1 when the input ended, 2 when memory runs
// short (after the terminal has been given back). A signal that asked the program to end ends
// it through the host by that same signal, after the terminal has been given back.
int runProgram(Host& host);

// Says "not enough memory" on standard output and returns the status for it, 2.
int sayNotEnoughMemory();

}  // namespace veltrane
