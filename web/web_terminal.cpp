/*
 * Carries screens to the page and keystrokes back. A read first presents the screen, then puts it
 * into words, and only then blocks on the page, so the user has the prompt before the program
 * waits. The cells last sent and the picture on show are remembered between calls, so that repeats
 * send nothing.
 */
#include "web/web_terminal.h"

#include <signal.h>

#include <string>

#include "console/cp437.h"
#include "console/picture.h"
#include "web/page_calls.h"

namespace veltrane {

WebTerminal::WebTerminal() {
  std::array<char32_t, 256> glyphs{};
  for (int code = 0; code < 256; ++code) {
    glyphs[static_cast<std::size_t>(code)] = cp437ToUnicode(static_cast<std::uint8_t>(code));
  }
  page::setGlyphs(glyphs.data());
}

void WebTerminal::present(const Screen& screen) {
  // Runs before the comparison below, since the cells may be unchanged while the picture still
  // covers them.
  if (!pictureWords_.empty() && !(screen == pictureScreen_)) {
    pictureWords_ = {};
    page::hidePicture();
  }
  bool changed = !presented_ || screen.cursorRow() != cursorRow_ ||
                 screen.cursorColumn() != cursorColumn_ || screen.cursorVisible() != cursorVisible_;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const Cell& cell = screen.cell(row, column);
      // Character 0x41 with attribute 0x07 gives 0x0741.
      const auto value = static_cast<std::uint16_t>(cell.character | cell.attribute << 8);
      std::uint16_t& kept = cells_[static_cast<std::size_t>(row * kColumns + column)];
      // No early exit: each cell must be stored even once a difference is known.
      changed = changed || kept != value;
      kept = value;
    }
  }
  if (!changed) return;
  presented_ = true;
  cursorRow_ = screen.cursorRow();
  cursorColumn_ = screen.cursorColumn();
  cursorVisible_ = screen.cursorVisible();
  page::present(cells_.data(), static_cast<int>(cells_.size()), cursorRow_, cursorColumn_,
                cursorVisible_);
}

void WebTerminal::showPicture(const Screen& screen, const Picture& picture) {
  present(screen);
  // A repeated call must not reset pictureSaid_, or the words would be spoken again.
  if (pictureWords_ == picture.words && pictureScreen_ == screen) return;
  pictureScreen_ = screen;
  pictureWords_ = picture.words;
  pictureSaid_ = false;
  // A string_view need not end in a null, which the page's call relies on.
  const std::string words(picture.words);
  page::showPicture(words.c_str());
}

int WebTerminal::readKey(const Screen& screen) {
  present(screen);
  if (!decoder_.hasKey()) announce(screen);
  // A hint lasts for one read, even when a key was already queued and nothing was announced.
  hint_.clear();
  while (!decoder_.hasKey()) {
    const int length = page::readInput(input_.data(), static_cast<int>(input_.size()));
    for (int i = 0; i < length; ++i) {
      const std::uint8_t byte = input_[static_cast<std::size_t>(i)];
      if (byte != kInterrupt) {
        decoder_.feed(byte);
        continue;
      }
      // Bytes after the Ctrl-C in the same read are dropped too.
      decoder_ = KeyDecoder();
      throw Interrupted{SIGINT};
    }
    // The page hands over whole keystrokes: a sequence still open is a lone Escape and keys.
    if (decoder_.waiting()) decoder_.escapeDelayPassed();
  }
  return decoder_.nextKey();
}

void WebTerminal::announce(const Screen& screen) {
  // Called for a picture as well, so that the rendition keeps up with the screens.
  std::string words = words_.next(screen, hint_);
  std::string screenWords;
  if (!pictureWords_.empty() && screen == pictureScreen_) {  // the picture's words stand for it
    words = pictureSaid_ ? "" : std::string(pictureWords_);
    screenWords = pictureWords_;
    pictureSaid_ = true;
  } else {
    for (const ScreenPhrase& phrase : screenPhrases(screen)) screenWords += phrase.text + '\n';
  }
  if (words.empty()) return;
  page::announce(words.c_str(), screenWords.c_str());
}

void WebTerminal::end(const Screen& screen, int status) {
  present(screen);
  announce(screen);
  endWithStatus(status);
}

void WebTerminal::endWithStatus(int status) { page::ended(status); }

}  // namespace veltrane
