// The in-memory terminal with keys that never run out: the same few keys over and over, so
// that a screen can be drawn and answered any number of times without growing a script.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/memory_terminal.h"

namespace veltrane::bench {

class LoopingTerminal final : public Terminal {
 public:
  // The keys are the bytes of the text ("7\r" is 7 and Enter); the text must outlive this.
  explicit LoopingTerminal(std::string_view keys) : keys_(keys) {}

  void present(const Screen& screen) override { memory_.present(screen); }
  int readKey(const Screen& screen) override {
    memory_.present(screen);
    const unsigned char next = static_cast<unsigned char>(keys_[at_]);
    at_ = (at_ + 1) % keys_.size();
    return next;
  }
  void handOver(const Screen& screen) override { memory_.handOver(screen); }
  void takeBack() override { memory_.takeBack(); }
  void leave(const Screen& screen) override { memory_.leave(screen); }
  void giveBack() override { memory_.giveBack(); }
  void endBySignal(int signal) override { memory_.endBySignal(signal); }

  const Screen& shown() const { return memory_.shown(); }

 private:
  MemoryTerminal memory_;
  std::string_view keys_;
  std::size_t at_ = 0;
};

}  // namespace veltrane::bench
