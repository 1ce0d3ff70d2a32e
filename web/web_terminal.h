// The terminal of the browser edition: the cells go to the terminal emulator on the page, the
// keys come from it. Built with emscripten only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/terminal.h"
#include "console/text_rendition.h"

namespace veltrane {

class WebTerminal final : public Terminal {
 public:
  // Hands the page the glyph of every code page 437 byte.
  WebTerminal();

  // Hands the page all 2,000 cells and the cursor when anything changed since the last time.
  void present(const Screen& screen) override;
  // Tells the page to show the picture (the map's, which the site holds as map.png) in the
  // screen's place with its words as its text alternative; the live region says the words.
  // The page takes it away at the next screen that differs.
  void showPicture(const Screen& screen, const Picture& picture) override;
  // Said after the next prompt in the live region, in brackets.
  void hintKeys(std::string_view keys) override { hint_ = keys; }
  // Waits for the page's keystrokes and decodes them with the program's key decoder. Ctrl-C
  // throws Interrupted, as the terminal's interrupt key does natively; what was typed before
  // it goes with it.
  int readKey(const Screen& screen) override;
  // There is no other program to hand the page to.
  void handOver(const Screen& screen) override { present(screen); }
  void takeBack() override {}
  // The farewell stays on the page; a signal's end is told as a shell tells it. Nothing is put
  // back: the page's terminal is the program's alone.
  void leave(const Screen& screen) override { end(screen, 0); }
  void giveBack() override {}
  [[noreturn]] void endBySignal(int signal) override { endWithStatus(128 + signal); }

  // Leaves the last picture on the page, tells the page that the program has ended (0 at the
  // farewell, 128 + the signal's number as a shell tells an end by a signal), and waits for
  // good: the page starts a fresh program.
  [[noreturn]] void end(const Screen& screen, int status);
  // The same, with the picture last presented.
  [[noreturn]] void endWithStatus(int status);

 private:
  // Hands the page's live region what the screen says that it did not at the last wait.
  void announce(const Screen& screen);
  static constexpr int kInterrupt = 3;  // Ctrl-C

  KeyDecoder decoder_;
  // The screen in words for the page's live region, said at each wait for a key.
  TextRendition words_{TextRendition::Prompt::kWhenNew};
  std::string hint_;                                     // the keys that answer the next prompt
  std::array<std::uint16_t, kRows * kColumns> cells_{};  // character | attribute << 8
  bool presented_ = false;
  int cursorRow_ = -1;
  int cursorColumn_ = -1;
  bool cursorVisible_ = false;
  std::array<std::uint8_t, 256> input_{};
  Screen pictureScreen_;
  std::string_view pictureWords_;  // empty while no picture is shown
  bool pictureSaid_ = false;
};

}  // namespace veltrane
