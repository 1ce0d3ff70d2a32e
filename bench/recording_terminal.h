// A terminal in front of another that keeps every frame shown at a wait for a key, and types
// each key of a script only once the frame before it has been presented, as a person would.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"

namespace veltrane::bench {

class RecordingTerminal final : public Terminal {
 public:
  // typeKey(n) makes the n-th key of the script (from 0) arrive at the inner terminal, or
  // returns false when the script has no more keys; the key read then ends with EndOfInput.
  RecordingTerminal(Terminal& inner, std::function<bool(std::size_t)> typeKey)
      : inner_(inner), typeKey_(std::move(typeKey)) {}

  void present(const Screen& screen) override { inner_.present(screen); }
  int readKey(const Screen& screen) override {
    frames_.push_back(screen);
    inner_.present(screen);
    if (!typeKey_(keysRead_++)) throw EndOfInput{};
    return inner_.readKey(screen);
  }
  bool interactive() const override { return inner_.interactive(); }
  void handOver(const Screen& screen) override { inner_.handOver(screen); }
  void takeBack() override { inner_.takeBack(); }
  void leave(const Screen& screen) override { inner_.leave(screen); }
  void giveBack() override { inner_.giveBack(); }
  void endBySignal(int signal) override { inner_.endBySignal(signal); }

  std::span<const Screen> frames() const { return frames_; }

 private:
  Terminal& inner_;
  std::function<bool(std::size_t)> typeKey_;
  std::size_t keysRead_ = 0;
  std::vector<Screen> frames_;
};

}  // namespace veltrane::bench
