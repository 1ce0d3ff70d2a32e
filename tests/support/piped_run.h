// A program run with its standard output and error on pipes: what it wrote to each, and how it
// ended.
#pragma once

#include <sys/types.h>

#include <string>

namespace veltrane::test_support {

struct PipedRun {
  int status = -1;  // as waitpid gives it
  std::string output;
  std::string errors;
};

// A pipe whose ends close on exec, opened as POSIX opens one (pipe2 is not on every system):
// the tests start their programs from one thread, so that no program can inherit the ends in
// between. False when it could not be opened.
bool openPipe(int ends[2]);

// Reads the started child's output and errors from the read ends of their pipes until both
// close or deadlineMs passes without a byte, closes them, and collects the child (killed first:
// only a program that hangs is still there).
PipedRun collectPipedRun(pid_t child, int outputFd, int errorsFd, int deadlineMs);

}  // namespace veltrane::test_support
