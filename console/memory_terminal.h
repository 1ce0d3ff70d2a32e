// A terminal in memory, for tests: keys come from a script, and what was presented is kept.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/picture.h"
#include "console/terminal.h"

namespace veltrane {

class MemoryTerminal final : public Terminal {
 public:
  MemoryTerminal() = default;
  explicit MemoryTerminal(std::initializer_list<int> keys) : keys_(keys) {}

  // Appends keys: character codes, or key::extended(scan) for function and cursor keys.
  void type(std::initializer_list<int> keys) { keys_.insert(keys_.end(), keys); }
  // Appends every byte of the text as a key ("12\r" types 1, 2 and Enter).
  void type(std::string_view text);
  void setInteractive(bool interactive) { interactive_ = interactive; }

  void present(const Screen& screen) override;
  // Keeps the picture as the last one shown, and presents the screen.
  void showPicture(const Screen& screen, const Picture& picture) override {
    picture_ = picture;
    ++picturesShown_;
    present(screen);
  }
  int readKey(const Screen& screen) override;
  bool interactive() const override { return interactive_; }
  void handOver(const Screen& screen) override;
  void takeBack() override { ++takeBacks_; }
  // The screen left stays shown; nothing ends the test.
  void leave(const Screen& screen) override;
  void giveBack() override { ++givenBack_; }
  // A test that lets a signal's end reach its terminal has gone wrong: it ends there.
  [[noreturn]] void endBySignal(int signal) override;

  // What the terminal showed last, and at each key read.
  const Screen& shown() const { return shown_; }
  const std::vector<Screen>& screensAtKeys() const { return screensAtKeys_; }
  void keepScreensAtKeys(bool keep) { keepScreens_ = keep; }
  std::size_t keysLeft() const { return keys_.size() - next_; }
  int handOvers() const { return handOvers_; }
  const Picture* picture() const { return picture_ ? &*picture_ : nullptr; }
  int picturesShown() const { return picturesShown_; }
  int takeBacks() const { return takeBacks_; }
  // How often the program left by the farewell, and by another way out.
  int leaves() const { return leaves_; }
  int givenBack() const { return givenBack_; }

 private:
  std::optional<Picture> picture_;
  int picturesShown_ = 0;
  std::vector<int> keys_;
  std::size_t next_ = 0;
  bool interactive_ = true;
  bool keepScreens_ = false;
  Screen shown_;
  std::vector<Screen> screensAtKeys_;
  int handOvers_ = 0;
  int takeBacks_ = 0;
  int leaves_ = 0;
  int givenBack_ = 0;
};

}  // namespace veltrane
