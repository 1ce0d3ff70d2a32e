// Starting a companion program through the command interpreter.
#pragma once

#include <cstdint>

namespace veltrane {

class Console;

// Runs the program at path (the command interpreter) with the command tail, waits until it
// has ended and returns its result: -1 when it could not be started, otherwise the exit code
// in the low byte and how it ended in the high byte (0 normal end, 1 Ctrl-C, 2 other signal).
// The terminal is handed to the child and taken back around the call.
std::int16_t runChildProgram(Console& console, const char* path, const char* tail);

}  // namespace veltrane
