// What the console needs of a terminal: show the cells, deliver keys, step aside for a child,
// and be given back when the program ends.
#pragma once

#include <string_view>

#include "console/screen.h"

namespace veltrane {

struct Picture;

// Thrown out of a key read when a signal asked the program to end; the program restores the
// terminal on the way out and then ends by that same signal.
struct Interrupted {
  int signal;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Brings the terminal up to date with the screen.
  virtual void present(const Screen& screen) = 0;
  // Presents the screen, then shows the picture in its place where this terminal can show
  // pictures, until the screen changes; what the picture's views show must live as long. Its
  // words are the screen's for whoever says the screen in words. Elsewhere the screen's cells
  // are all that shows.
  virtual void showPicture(const Screen& screen, const Picture& picture) {
    (void)picture;
    present(screen);
  }
  // Presents the screen, then waits for one key: a character code 0-255, key::kExtended plus a
  // scan code, or key::kEndOfInput when no key can come any more.
  virtual int readKey(const Screen& screen) = 0;
  // Whether keys are typed by a person (so Enter ends a line) rather than read from a stream
  // of bytes (where a line ends at a line feed and carriage returns are dropped).
  virtual bool interactive() const { return true; }
  // Told when a question that takes one key has read it (not a line of them): a terminal that
  // reads whole lines drops the rest of the line, which answered that question alone.
  virtual void oneKeyTaken() {}
  // The keys that answer the next key read, in a few words ("y for yes, any other key for
  // no"), for a terminal that says the screen in words; forgotten after that read. A terminal
  // that draws the screen shows none: the screen says what it says.
  virtual void hintKeys(std::string_view) {}
  // Hands the terminal, in its normal mode, to another program, and takes it back afterwards;
  // the next present paints every cell. takeBack also serves alone, after something else wrote
  // to the terminal while the program held it.
  virtual void handOver(const Screen& screen) = 0;
  virtual void takeBack() = 0;

  // The ways out of the program, one of them taken once, at its end. leave: the program has
  // ended with the farewell on the screen, which stays where the system keeps it. giveBack: the
  // program ends on another way out and the terminal is put back as it was. endBySignal: a
  // signal asked the program to end (Interrupted); the terminal is put back and the program
  // ends by that signal, as it would have without a handler: it does not return.
  virtual void leave(const Screen& screen) = 0;
  virtual void giveBack() = 0;
  virtual void endBySignal(int signal) = 0;
};

}  // namespace veltrane
