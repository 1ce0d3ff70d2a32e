// The command line: --help and --version are answered, --lines asks for line mode, and anything
// else the program does not take is refused, before the terminal is touched.
#pragma once

#include <cstdio>
#include <optional>

namespace veltrane {

struct CommandLine {
  bool lines = false;  // --lines: line mode
};

// Reads the arguments in order, up to the first that decides: -h or --help writes the usage on
// out, -V or --version the name and version, and the status is 0 (or 1 when out could not be
// written); an option the program does not know, or any other argument (after "--" too), is
// named in one line on standard error with a pointer to --help, and the status is 2. --lines
// decides nothing and is noted in commandLine. Returns nothing when the program should start:
// no arguments but --lines, and "--" at most at the end.
std::optional<int> answerCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     CommandLine& commandLine);

}  // namespace veltrane
