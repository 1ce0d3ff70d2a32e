#include "web/web_terminal.h"

#include <emscripten.h>
#include <signal.h>

#include <string>

#include "console/cp437.h"
#include "console/picture.h"

namespace veltrane {

namespace {

// The page's side: Module.page, handed to the program when the page starts it (site/page.js).

EM_JS(void, pageSetGlyphs, (const char32_t* table),
      { Module.page.setGlyphs(HEAPU32.slice(table >> 2, (table >> 2) + 256)); });

EM_JS(void, pagePresent,
      (const std::uint16_t* cells, int count, int cursorRow, int cursorColumn, int cursorVisible), {
        Module.page.present(HEAPU16.subarray(cells >> 1, (cells >> 1) + count), cursorRow,
                            cursorColumn, cursorVisible != 0);
      });

// Waits until the page has keystrokes, then copies at most capacity bytes of them.
EM_ASYNC_JS(int, pageReadInput, (std::uint8_t * buffer, int capacity), {
  const bytes = await Module.page.nextInput(capacity);
  HEAPU8.set(bytes, buffer);
  return bytes.length;
});

// The screen's new words, as plain lines, for the page's polite live region: a screen reader
// speaks each screen once. A page without one takes none.
EM_JS(void, pageAnnounce, (const char* text), {
  if (Module.page.announce) Module.page.announce(UTF8ToString(text));
});

// A picture in the screen's place, with its words; and the screen's cells again.
EM_JS(void, pageShowPicture, (const char* words), {
  if (Module.page.showPicture) Module.page.showPicture(UTF8ToString(words));
});
EM_JS(void, pageHidePicture, (), {
  if (Module.page.hidePicture) Module.page.hidePicture();
});

EM_ASYNC_JS(void, pageEnd, (int status), {
  Module.page.ended(status);
  await new Promise(function(){});
});

}  // namespace

WebTerminal::WebTerminal() {
  std::array<char32_t, 256> glyphs{};
  for (int code = 0; code < 256; ++code) {
    glyphs[static_cast<std::size_t>(code)] = cp437ToUnicode(static_cast<std::uint8_t>(code));
  }
  pageSetGlyphs(glyphs.data());
}

void WebTerminal::present(const Screen& screen) {
  if (!pictureWords_.empty() && !(screen == pictureScreen_)) {
    pictureWords_ = {};
    pageHidePicture();
  }
  bool changed = !presented_ || screen.cursorRow() != cursorRow_ ||
                 screen.cursorColumn() != cursorColumn_ || screen.cursorVisible() != cursorVisible_;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const Cell& cell = screen.cell(row, column);
      const auto value = static_cast<std::uint16_t>(cell.character | cell.attribute << 8);
      std::uint16_t& kept = cells_[static_cast<std::size_t>(row * kColumns + column)];
      changed = changed || kept != value;
      kept = value;
    }
  }
  if (!changed) return;
  presented_ = true;
  cursorRow_ = screen.cursorRow();
  cursorColumn_ = screen.cursorColumn();
  cursorVisible_ = screen.cursorVisible();
  pagePresent(cells_.data(), static_cast<int>(cells_.size()), cursorRow_, cursorColumn_,
              cursorVisible_ ? 1 : 0);
}

void WebTerminal::showPicture(const Screen& screen, const Picture& picture) {
  present(screen);
  if (pictureWords_ == picture.words && pictureScreen_ == screen) return;
  pictureScreen_ = screen;
  pictureWords_ = picture.words;
  pictureSaid_ = false;
  const std::string words(picture.words);
  pageShowPicture(words.c_str());
}

int WebTerminal::readKey(const Screen& screen) {
  present(screen);
  if (!decoder_.hasKey()) announce(screen);
  while (!decoder_.hasKey()) {
    const int length = pageReadInput(input_.data(), static_cast<int>(input_.size()));
    for (int i = 0; i < length; ++i) {
      const std::uint8_t byte = input_[static_cast<std::size_t>(i)];
      if (byte != kInterrupt) {
        decoder_.feed(byte);
        continue;
      }
      decoder_ = KeyDecoder();
      throw Interrupted{SIGINT};
    }
    // The page hands over whole keystrokes: a sequence still open is a lone Escape and keys.
    if (decoder_.waiting()) decoder_.escapeDelayPassed();
  }
  return decoder_.nextKey();
}

void WebTerminal::announce(const Screen& screen) {
  std::string words = words_.next(screen);
  if (!pictureWords_.empty() && screen == pictureScreen_) {  // the picture's words stand for it
    words = pictureSaid_ ? "" : std::string(pictureWords_);
    pictureSaid_ = true;
  }
  if (!words.empty()) pageAnnounce(words.c_str());
}

void WebTerminal::end(const Screen& screen, int status) {
  present(screen);
  announce(screen);
  endWithStatus(status);
}

void WebTerminal::endWithStatus(int status) {
  pageEnd(status);
  __builtin_unreachable();
}

}  // namespace veltrane
