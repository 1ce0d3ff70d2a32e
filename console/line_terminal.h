// Line mode: the screen in words on standard output and the answers as lines from standard
// input, for a screen reader, a terminal that cannot move the cursor, or a pipe. The terminal's
// modes stay as they are, with their line editing and echo, and nothing but plain text is
// written.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"
#include "console/terminal_signals.h"
#include "console/text_rendition.h"

namespace veltrane {

class LineTerminal final : public Terminal {
 public:
  // Takes the signals that end the program, so that it ends through its usual way out. On
  // failure returns null and sets error to one line for the user.
  static std::unique_ptr<LineTerminal> open(std::string& error);
  ~LineTerminal() override;
  LineTerminal(const LineTerminal&) = delete;
  LineTerminal& operator=(const LineTerminal&) = delete;

  // The words are said at each wait for an answer, not at every picture.
  void present(const Screen&) override {}
  // Hands out the keys of the line read last. When they are all taken, says what the screen
  // now says and reads the next line: its characters, then Enter (an empty line is Enter
  // alone). key::kEndOfInput once the input has ended.
  int readKey(const Screen& screen) override;
  // A question that takes one key has taken the line's first: the rest of the line goes.
  void oneKeyTaken() override { keys_.clear(); }
  void waitReady(int fd, short events, int timeoutMs) override;
  // The other program says its own words (this one's were said at the wait before), after the
  // empty line that parts one screen's words from the next.
  void suspend(const Screen& screen) override;
  // Something else wrote meanwhile: the next wait says the whole screen again.
  void resume() override { rendition_.forget(); }

  // Says the last words of the screen (the farewell) and lets the signals go.
  void closeLeaving(const Screen& screen);
  // Lets the signals go. Safe to call more than once; the destructor calls it.
  void restore();

 private:
  LineTerminal() = default;
  bool start(std::string& error);
  void say(const std::string& lines);
  // Reads one line into keys_; false at the end of the input.
  bool readLine();

  TerminalSignals signals_;
  std::array<int, 2> wakePipe_{-1, -1};
  bool utf8_ = true;
  bool saidSomething_ = false;
  bool ended_ = false;
  TextRendition rendition_{TextRendition::Prompt::kEveryWait};
  std::vector<int> keys_;  // the rest of the line, first key last
};

}  // namespace veltrane
