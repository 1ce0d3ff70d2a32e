// A native terminal for tests of what the native host does through one, the printer's waits
// above all: it draws and reads keys through a terminal of the test's (an in-memory one of its
// own when none is given), waits for a descriptor as untilReady says (a plain poll when it is
// empty), stops a wait where stopAsked says so, and counts the times it is taken back and its
// typed keys dropped.
#pragma once

#include <poll.h>

#include <functional>

#include "console/memory_terminal.h"
#include "host/terminal/native_terminal.h"

namespace veltrane::test_support {

class StandInNativeTerminal final : public NativeTerminal {
 public:
  StandInNativeTerminal() : inner_(memory_) {}
  explicit StandInNativeTerminal(Terminal& inner) : inner_(inner) {}
  StandInNativeTerminal(const StandInNativeTerminal&) = delete;
  StandInNativeTerminal& operator=(const StandInNativeTerminal&) = delete;

  void present(const Screen& screen) override { inner_.present(screen); }
  int readKey(const Screen& screen) override { return inner_.readKey(screen); }
  bool interactive() const override { return inner_.interactive(); }
  void oneKeyTaken() override { inner_.oneKeyTaken(); }
  void handOver(const Screen& screen) override { inner_.handOver(screen); }
  void takeBack() override {
    ++takeBacks_;
    inner_.takeBack();
  }
  void leave(const Screen& screen) override { inner_.leave(screen); }
  void restore(TypedAhead) override {}
  void waitReady(int fd, short events, int timeoutMs) override {
    if (untilReady) {
      untilReady(fd, events, timeoutMs);
      return;
    }
    pollfd target{fd, events, 0};
    ::poll(&target, 1, timeoutMs);
  }

  // A wait for something other than a key: as waitReady, then whether stopAsked says Escape came.
  bool waitReadyDroppingKeys(int fd, short events, int timeoutMs) override {
    waitReady(fd, events, timeoutMs);
    return !(stopAsked && stopAsked());
  }
  void dropTypedKeys() override { ++keysDropped_; }

  int takeBacks() const { return takeBacks_; }
  int keysDropped() const { return keysDropped_; }

  std::function<void(int fd, short events, int timeoutMs)> untilReady;
  std::function<bool()> stopAsked;

 private:
  MemoryTerminal memory_;
  Terminal& inner_;
  int takeBacks_ = 0;
  int keysDropped_ = 0;
};

}  // namespace veltrane::test_support
