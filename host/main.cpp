#include <clocale>
#include <cstdio>

#include "host/native_host.h"
#include "host/standard_streams.h"
#include "shell/command_line.h"

// --help and --version are answered without a terminal; any other argument is ignored.
int main(int argc, char** argv) {
  if (const auto status = veltrane::answerCommandLine(argc, argv, stdout)) return *status;
  veltrane::keepStandardStreamsOpen();
  // Only the character set of the locale matters (UTF-8 or not): only it is read.
  std::setlocale(LC_CTYPE, "");
  return veltrane::runNativeProgram();
}
