// The terminal of the browser edition: the cells go to the terminal emulator on the page, the
// keys come from it. Built with emscripten only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/keys.h"
#include "console/terminal.h"

namespace veltrane {

class WebTerminal final : public Terminal {
 public:
  // Hands the page the glyph of every code page 437 byte.
  WebTerminal();

  // Hands the page all 2,000 cells and the cursor when anything changed since the last time.
  void present(const Screen& screen) override;
  // Waits for the page's keystrokes and decodes them with the program's key decoder. Ctrl-C
  // ends the program, as the terminal's interrupt key does; while a companion runs, it ends
  // only the companion, which is then handed Escape until it has gone back.
  int readKey(const Screen& screen) override;
  // The page's printer writes to no descriptor: nothing to wait for.
  void waitReady(int, short, int) override {}
  // There is no other program to hand the page to.
  void suspend(const Screen& screen) override { present(screen); }
  void resume() override {}

  // Marks the time a companion runs in-process.
  class CompanionRun {
   public:
    explicit CompanionRun(WebTerminal& terminal) : terminal_(terminal) {
      terminal_.companionRunning_ = true;
    }
    ~CompanionRun() { terminal_.companionRunning_ = terminal_.leavingCompanion_ = false; }
    CompanionRun(const CompanionRun&) = delete;
    CompanionRun& operator=(const CompanionRun&) = delete;

   private:
    WebTerminal& terminal_;
  };

  // Leaves the last picture on the page, tells the page that the program has ended (0 at the
  // farewell, kEndedByInterrupt after Ctrl-C), and waits for good: the page starts a fresh
  // program.
  [[noreturn]] void end(const Screen& screen, int status);

 private:
  static constexpr int kInterrupt = 3;               // Ctrl-C
  static constexpr int kEndedByInterrupt = 128 + 2;  // as a shell tells an end by SIGINT

  KeyDecoder decoder_;
  std::array<std::uint16_t, kRows * kColumns> cells_{};  // character | attribute << 8
  bool presented_ = false;
  int cursorRow_ = -1;
  int cursorColumn_ = -1;
  bool cursorVisible_ = false;
  std::array<std::uint8_t, 256> input_{};
  bool companionRunning_ = false;
  bool leavingCompanion_ = false;
};

}  // namespace veltrane
