// The browser edition: the program on the page's host.
#include "shell/entry.h"
#include "web/browser_host.h"

int main() {
  veltrane::BrowserHost host;
  return veltrane::runProgram(host);
}
