// Line mode: the screen in words on standard output and the answers as lines from standard
// input, for a screen reader, a terminal that cannot move the cursor, or a pipe. The terminal's
// modes stay as they are, with their line editing and echo, and nothing but plain text is
// written.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_rendition.h"
#include "host/terminal/native_terminal.h"
#include "host/terminal/terminal_description.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_signals.h"

namespace veltrane {

// Set to 1, line mode: --lines sets it, and a program in line mode sets it for the programs it
// starts, so that a companion reads and writes lines as the menu did.
inline constexpr const char* kLineModeVariable = "VELTRANE_LINES";

// Whether the program runs in line mode: VELTRANE_LINES is 1, standard output is not a
// terminal, or TERM is dumb or names a terminal that terminfo knows but that cannot move the
// cursor. Sets VELTRANE_LINES to 1 when so: call it before the environment is copied for a
// child. Writes nothing. Where it read the terminal's description to know, and the full screen
// can be drawn, that description is left in described, so that it is read once.
bool chooseLineMode(std::optional<TerminalDescription>& described);

class LineTerminal final : public NativeTerminal {
 public:
  // Takes the signals that end the program, so that it ends through its usual way out. On
  // failure returns null and sets error to one line for the user.
  static std::unique_ptr<LineTerminal> open(std::string& error);
  ~LineTerminal() override;
  LineTerminal(const LineTerminal&) = delete;
  LineTerminal& operator=(const LineTerminal&) = delete;

  // The words are said at each wait for an answer, not at every picture.
  void present(const Screen&) override {}
  // A picture says its own words in place of the screen's cells: at the next wait, and its
  // last line (the prompt) at each wait after, while the screen stays as it was.
  void showPicture(const Screen& screen, const Picture& picture) override;
  // Hands out the keys of the line read last. When they are all taken, says what the screen
  // now says and reads the next line: its characters, then Enter (an empty line is Enter
  // alone). key::kEndOfInput once the input has ended.
  int readKey(const Screen& screen) override;
  // A question that takes one key has taken the line's first: the rest of the line goes.
  void oneKeyTaken() override { keys_.clear(); }
  // Said after the next prompt, in brackets.
  void hintKeys(std::string_view keys) override { hint_ = keys; }
  void waitReady(int fd, short events, int timeoutMs) override;
  // From a terminal, the lines typed meanwhile are read and dropped; one that starts with
  // Escape asks to stop. Lines from a pipe stay for the questions they answer.
  bool waitReadyDroppingKeys(int fd, short events, int timeoutMs) override;
  void dropTypedKeys() override;
  // The other program says its own words (this one's were said at the wait before), after the
  // empty line that parts one screen's words from the next.
  void handOver(const Screen& screen) override;
  // After another program: the next wait says the whole screen again. Alone (a print command
  // ran), nothing was said over this program's lines, and nothing is said twice.
  void takeBack() override;

  // Says the last words of the screen (the farewell) and lets the signals go. Like every wait,
  // ends the program (OutputLost, or as SIGPIPE does) where a word could not be written.
  void leave(const Screen& screen) override;
  // Lets the signals go: the terminal's modes were never changed, and keys typed ahead are
  // never read past the line.
  void restore(TypedAhead = TypedAhead::kDrop) override;

 private:
  LineTerminal() = default;
  bool start(std::string& error);
  // Writes to standard output until a write fails; from then on nothing more.
  void write(std::string_view text);
  void say(const std::string& lines);
  // Reads one line into keys_; false at the end of the input.
  bool readLine();

  TerminalSignals signals_;
  WakePipe wakePipe_;
  bool utf8_ = true;
  bool keysTyped_ = false;  // standard input is a terminal: a person types the lines
  bool handedOver_ = false;
  bool saidSomething_ = false;
  bool ended_ = false;
  int lost_ = 0;  // the error of the write to standard output that failed, or 0
  TextRendition rendition_{TextRendition::Prompt::kEveryWait};
  std::vector<int> keys_;  // the rest of the line, first key last
  Screen pictureScreen_;
  std::string_view pictureWords_;  // empty while no picture stands for the screen
  bool pictureSaid_ = false;
  std::string hint_;
};

}  // namespace veltrane
