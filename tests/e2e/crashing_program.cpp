// The program with a fault planted in it, for the tests of the crash path: the real terminal,
// the opening sparkle and the menu, but key 1 crashes as it is read, before the points test.
// VELTRANE_CRASH says how: "abort" (the default) calls abort(), "segv" writes through a null
// pointer.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/native_host.h"
#include "shell/entry.h"

namespace {

// Kept from the sanitizers' own null check, so that the fault reaches the signal.
__attribute__((no_sanitize("undefined"))) void writeThroughNull() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

void crash() {
  const char* how = std::getenv("VELTRANE_CRASH");
  if (how != nullptr && std::strcmp(how, "segv") == 0) writeThroughNull();
  std::abort();
}

// The real terminal, but key 1 crashes as it is read.
class CrashingTerminal final : public veltrane::Terminal {
 public:
  explicit CrashingTerminal(veltrane::Terminal& inner) : inner_(inner) {}
  void present(const veltrane::Screen& screen) override { inner_.present(screen); }
  int readKey(const veltrane::Screen& screen) override {
    const int key = inner_.readKey(screen);
    if (key == '1') crash();
    return key;
  }
  bool interactive() const override { return inner_.interactive(); }
  void handOver(const veltrane::Screen& screen) override { inner_.handOver(screen); }
  void takeBack() override { inner_.takeBack(); }
  void leave(const veltrane::Screen& screen) override { inner_.leave(screen); }
  void giveBack() override { inner_.giveBack(); }
  void endBySignal(int signal) override { inner_.endBySignal(signal); }

 private:
  veltrane::Terminal& inner_;
};

}  // namespace

int main(int, char** argv) {
  std::setlocale(LC_ALL, "");
  veltrane::launch::ChildLauncher launcher(veltrane::launch::systemHostPaths(argv[0]));
  const auto terminal = veltrane::openTerminalOrSay();
  if (!terminal) return 1;
  CrashingTerminal crashing(*terminal);
  veltrane::NativeHost host(*terminal, veltrane::printerDestinationFromEnvironment(), launcher,
                            &crashing);
  return veltrane::runProgram(host);
}
