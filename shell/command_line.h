// The command line: --help and --version are answered before the terminal is touched, --lines
// asks for line mode; every other argument is ignored.
#pragma once

#include <cstdio>
#include <optional>

namespace veltrane {

struct CommandLine {
  bool lines = false;  // --lines: line mode
};

// Answers the first of -h, --help, -V and --version among the arguments (none after "--") on
// out, and returns the exit status: 0, or 1 when out could not be written. Returns nothing
// when the program should start as usual, with what the options asked for in commandLine.
std::optional<int> answerCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     CommandLine& commandLine);

}  // namespace veltrane
