// Menu items 2 to 6 where no process can be started (the browser edition): the companion that
// the menu's command line names runs in-process, on a console of its own.
#pragma once

#include <cstdint>

namespace veltrane {

class Terminal;

// Runs the companion named by the command line that the menu hands its child-program action
// (the command interpreter "\command.com" and the tail "/cvelinf.com") on a fresh Console over
// the terminal, as a new program would start, and returns as the launcher does: 0 once it has
// ended, -1 when the line names no companion.
std::int16_t runCompanionInProcess(Terminal& terminal, const char* path, const char* tail);

}  // namespace veltrane
