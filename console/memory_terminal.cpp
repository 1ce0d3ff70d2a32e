/*
 * Plays keys from a script and records the screens it is given; reading a key, handing over and
 * leaving all present the screen first.
 */
#include "console/memory_terminal.h"

#include <cstdlib>

namespace veltrane {

void MemoryTerminal::type(std::string_view text) {
  // Where char is signed, byte 0xFE would otherwise become -2, which is key::kEndOfInput.
  for (char byte : text) keys_.push_back(static_cast<unsigned char>(byte));
}

void MemoryTerminal::present(const Screen& screen) { shown_ = screen; }

int MemoryTerminal::readKey(const Screen& screen) {
  present(screen);
  if (keepScreens_) screensAtKeys_.push_back(screen);
  if (next_ == keys_.size()) return key::kEndOfInput;
  return keys_[next_++];
}

void MemoryTerminal::handOver(const Screen& screen) {
  present(screen);
  ++handOvers_;
}

void MemoryTerminal::leave(const Screen& screen) {
  present(screen);
  ++leaves_;
}

void MemoryTerminal::endBySignal(int) { std::abort(); }

}  // namespace veltrane
