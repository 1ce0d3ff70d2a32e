// The real terminal, on ncursesw: draws the 80x25 cells at the top left of the terminal and
// reads keys from standard input.
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/cell_painter.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal.h"

struct screen;  // ncurses' SCREEN

namespace veltrane {

class CursesTerminal final : public Terminal {
 public:
  // Starts curses on standard output. On failure (no terminal on output, TERM unset or
  // unknown, a terminal that cannot address the cursor) returns null and sets error to one
  // line for the user; nothing has been written to the terminal then.
  static std::unique_ptr<CursesTerminal> open(std::string& error);
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void present(const Screen& screen) override;
  int readKey(const Screen& screen) override;
  bool typed() const override { return typed_; }
  void suspend(const Screen& screen) override;
  void resume() override;

  // Ends curses and leaves the rows above the cursor of the screen on the normal screen, in
  // their colours, with the terminal's cursor on the row after them.
  void closeLeaving(const Screen& screen);
  // Ends curses: modes, colours, the normal screen and a visible cursor as they were. Safe to
  // call more than once; the destructor calls it.
  void restore();

 private:
  CursesTerminal() = default;
  bool start(std::string& error);
  void installSignalHandlers();
  void restoreSignalHandlers();
  // Arms the crash handlers with what they need to put the terminal back.
  void prepareCrashRestore(bool haveModes);
  void throwIfSignalled() const;
  void handleResize();
  void drawNotice();
  // Sends what the painter appended to out, and empties it.
  void send(std::string& out);
  void setCursorShape(bool underline);
  enum class Wake { kTimeout, kInput, kOther };
  static constexpr int kNoKeyYet = -3;
  // Waits for input (when watched), a signal or a resize.
  Wake waitForInput(int timeoutMs, bool watchInput);
  void drainWakePipe();
  void fillInput();
  // A key from the bytes read so far, or kNoKeyYet.
  int nextBufferedKey();
  void writeRaw(const char* text) const;
  void writeBytes(std::string_view bytes) const;

  struct screen* curses_ = nullptr;
  bool active_ = false;
  bool typed_ = true;
  bool utf8_ = true;
  CellPainter::ColourMode colours_ = CellPainter::ColourMode::kNone;
  bool tooSmall_ = false;
  bool shapeSet_ = false;
  bool crashHandlersInstalled_ = false;
  int shownCursor_ = -1;  // -1 unknown, 0 hidden, 1 shown
  int escapeDelayMs_ = 50;
  int inputFd_ = 0;
  bool endOfInput_ = false;
  KeyDecoder decoder_;
  std::unique_ptr<CellPainter> painter_;
  std::string output_;           // reserved at start, so that painting allocates nothing
  std::string underlineCursor_;  // Ss with the PC's blinking underline, made at start
  std::array<std::uint8_t, 256> input_{};
  std::size_t inputAt_ = 0;
  std::size_t inputLength_ = 0;
  std::array<int, 2> wakePipe_{-1, -1};
  std::array<struct sigaction, 5> oldActions_{};
  std::array<struct sigaction, 5> oldCrashActions_{};
  struct sigaction oldStopAction_ {};
};

}  // namespace veltrane
