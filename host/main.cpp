#include <cstdio>
#include <cstdlib>

#include "host/native_host.h"
#include "host/terminal/line_terminal.h"
#include "host/terminal/standard_streams.h"
#include "shell/command_line.h"

// --help and --version are answered, and what the program does not take is refused, without a
// terminal.
int main(int argc, char** argv) {
  veltrane::CommandLine commandLine;
  if (const auto status = veltrane::answerCommandLine(argc, argv, stdout, commandLine)) {
    return *status;
  }
  // Said through the environment, where the companion programs find it as well.
  if (commandLine.lines) setenv(veltrane::kLineModeVariable, "1", 1);
  veltrane::keepStandardStreamsOpen();
  // Only the character set of the locale matters (UTF-8 or not).
  veltrane::takeLocaleCharacterSet();
  return veltrane::runNativeProgram(argv[0]);
}
