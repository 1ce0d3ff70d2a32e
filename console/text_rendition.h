// The screen in words: its cells as plain lines in reading order, for those who cannot see the
// picture (a screen reader, a plain terminal, a pipe). Drawn from the same cells the painter
// paints, so that it can never say what the screen does not; it knows nothing of terminals.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace veltrane {

// A run of words on one row: what lies between two pieces of decoration (blocks, lines,
// corners, shades, the map's marks), with its blanks closed up to one space; a message wrapped
// over rows that the screen marks as going on is one phrase.
struct ScreenPhrase {
  int row = 0;
  int column = 0;       // of its first character
  std::string text;     // UTF-8, no control characters
  bool prompt = false;  // what the screen waits for an answer to: the cursor stands at its end
  friend bool operator==(const ScreenPhrase&, const ScreenPhrase&) = default;
};

// The phrases of the screen in reading order: down the screen, a phrase that starts under the
// one above it (a column of text beside a picture, a legend) read on with it before what comes
// to its side. A cell in its own background colour shows nothing and says nothing; a phrase
// without a letter or digit (a rule made of dashes) is decoration too. The prompt, the phrase
// that the cursor stands at the end of, comes last.
std::vector<ScreenPhrase> screenPhrases(const Screen& screen);

// The words of the screen at each wait for the keyboard, as lines each ended by a line feed:
// only what the screen says now that it did not say at the last wait, so that a person hears
// each screen once.
class TextRendition {
 public:
  enum class Prompt {
    kWhenNew,    // the prompt too only when it is new (a live region, which speaks changes)
    kEveryWait,  // the prompt at every wait, so that a line terminal always shows one
  };

  explicit TextRendition(Prompt prompt) : prompt_(prompt) {}

  // The new lines of the screen, with the prompt last and the keys that answer it after it in
  // brackets, where given; empty when there is nothing to say. The prompt's phrase counts as
  // said while it only grows or shrinks at its end, as the echo of typed characters makes it
  // do, and so does a question once its answer stands after it.
  std::string next(const Screen& screen, std::string_view keysHint = {});
  // The next call says every phrase of its screen, as at the first wait.
  void forget() { said_.clear(); }

 private:
  Prompt prompt_;
  std::vector<ScreenPhrase> said_;
};

}  // namespace veltrane
