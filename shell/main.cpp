#include <clocale>

#include "shell/entry.h"

// Command-line arguments are ignored.
int main() {
  std::setlocale(LC_ALL, "");
  return veltrane::runProgram();
}
