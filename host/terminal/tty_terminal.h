// The real terminal: draws the 80x25 cells at the top left of the terminal on standard output
// and reads keys from standard input. It knows the terminal from its terminfo entry (read
// through ncurses' terminfo library) and sets its modes itself.
#pragma once

#include <termios.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/picture.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "host/terminal/cell_painter.h"
#include "host/terminal/native_terminal.h"
#include "host/terminal/terminal_description.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_pictures.h"
#include "host/terminal/terminal_signals.h"

namespace veltrane {

// How long the first picture waits at most for the terminal's answers.
inline constexpr int kPictureAnswersMs = 100;

class TtyTerminal final : public NativeTerminal {
 public:
  // Takes the terminal on standard output. On failure (no terminal on output, TERM unset or
  // unknown, a terminal that cannot address the cursor) returns null and sets error to one
  // line for the user; the terminal is as it was then. With a description of the terminal (read
  // for TERM and the locale), it is not read again.
  static std::unique_ptr<TtyTerminal> open(std::string& error,
                                           std::optional<TerminalDescription> described = {});
  ~TtyTerminal() override;
  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;

  void present(const Screen& screen) override;
  // At the first picture, asks the terminal whether it shows sixel graphics or kitty images,
  // waiting at most kPictureAnswersMs for its answers (VELTRANE_PICTURES can say instead); the
  // cells, shown first, stay all that shows where it shows neither.
  void showPicture(const Screen& screen, const Picture& picture) override;
  int readKey(const Screen& screen) override;
  bool interactive() const override { return interactive_; }
  void waitReady(int fd, short events, int timeoutMs) override;
  bool waitReadyDroppingKeys(int fd, short events, int timeoutMs) override;
  void dropTypedKeys() override;
  void afterFirstPicture(std::function<void()> step) override {
    afterFirstPicture_ = std::move(step);
  }
  void handOver(const Screen& screen) override;
  void takeBack() override;

  // Restores the terminal and leaves the rows above the cursor of the screen on the normal
  // screen (a cleared one where the terminal has no alternate screen), in their colours, with
  // the terminal's cursor on the row after them.
  void leave(const Screen& screen) override;
  // Modes, colours, the normal screen, the keypad and a visible cursor as they were, and the
  // signal handlers.
  void restore(TypedAhead typedAhead = TypedAhead::kDrop) override;

 private:
  TtyTerminal() = default;
  // The steps of taking the terminal, in order. Each leaves a mark of what it did, and
  // restore() undoes whatever was done, so a step that fails needs no undo of its own.
  bool start(std::string& error, std::optional<TerminalDescription>& described);
  bool describe(std::string& error, std::optional<TerminalDescription>& described);
  bool openWakePipe(std::string& error);
  bool takeSignals();
  bool takeModes();
  bool enterFullScreen();

  void handleResize();
  // Sets the program's modes, the full screen and the keypad again, and makes the next present
  // paint every cell: after a child, or when the program is continued after a stop.
  void retake();
  // The screen's pen, a cleared screen, a visible cursor, the keypad off and the normal screen,
  // as the terminal was found; sent at once.
  void leaveFullScreen();
  // On a stop signal: the terminal given back as it was found, for the shell to have while the
  // program is stopped, then taken again once it is continued.
  void stopHere();
  // A stop signal taken in a wait for something other than a key, where no screen is at hand:
  // once continued, what was shown last is painted again at once. Whether there was one.
  bool stopInWait();
  // Sends what was appended to output_, and empties it; once a write has failed, sends nothing
  // more (the next wait ends the program).
  void send();
  // What pictures the terminal shows, asked once.
  const PictureAbilities& pictureAbilities();
  // Appends the picture over the cells painted last, scaled to the window's pixels.
  void drawPicture();
  // The screen changed under the picture: it goes, and every cell is painted again.
  void dropPicture();
  // Lets go of output held by the terminal's flow control, when it takes nothing for a while.
  void letOutputGo();

  bool interactive_ = true;
  bool utf8_ = true;
  int ttyFd_ = -1;
  TerminalDescription description_;
  std::unique_ptr<CellPainter> painter_;
  std::optional<TerminalInput> input_;
  TerminalSignals signals_;
  WakePipe wakePipe_;
  termios userModes_{};
  termios programModes_{};
  bool modesTaken_ = false;
  bool fullScreen_ = false;
  bool tooSmall_ = false;
  bool handedOver_ = false;  // from handOver to takeBack: another program has the terminal
  int lost_ = 0;             // the error of the write to standard output that failed, or 0
  std::string output_;       // reserved at start, so that painting allocates nothing
  std::function<void()> afterFirstPicture_;

  std::optional<PictureAbilities> pictures_;
  std::optional<Picture> picture_;       // shown over pictureScreen_'s cells, while they stay
  std::optional<Screen> pictureScreen_;  // made with the first picture
  bool pictureDrawn_ = false;            // false after anything that painted every cell again
  int answeredCellWidth_ = 0;  // from the text area's pixels that the terminal answered; 0: none
  int answeredCellHeight_ = 0;
};

}  // namespace veltrane
