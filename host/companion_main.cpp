// The main of every companion program: VELTRANE_COMPANION is the file name of the one it is.
#include <cstdio>

#include "companions/programs.h"
#include "host/companion_runner.h"
#include "host/terminal/standard_streams.h"

int main() {
  veltrane::keepStandardStreamsOpen();
  const veltrane::CompanionProgram* program = veltrane::findCompanion(VELTRANE_COMPANION);
  if (program == nullptr) {
    std::fprintf(stderr, "%s: not a companion program\n", VELTRANE_COMPANION);
    return 1;
  }
  return veltrane::runCompanion(*program);
}
