// A companion program as a native executable: the real terminal around its screen.
#pragma once

namespace veltrane {

struct CompanionProgram;

// Opens the terminal, runs the program's screen on it and restores the terminal on every way
// out. Returns the exit status: 0 when the screen ended, 1 when the terminal could not be
// opened, the input ended or the program failed. A signal that asked the program to end ends
// it by that same signal, after the terminal has been restored.
int runCompanion(const CompanionProgram& program);

}  // namespace veltrane
