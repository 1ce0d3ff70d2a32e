#include "console/text_rendition.h"

#include <algorithm>
#include <cstdint>

#include "console/cp437.h"
#include "console/utf8.h"

namespace veltrane {

namespace {

enum class Kind { kBlank, kDecoration, kText };

// The pictographs of the control codes (faces, suits, arrows, the map's dot), the shades,
// lines, corners and blocks, and the small square and bullets: they draw, they do not say.
bool isDecoration(std::uint8_t code) {
  return (code >= 0x01 && code <= 0x1F && code != 0x14 && code != 0x15) || code == 0x7F ||
         (code >= 0xB0 && code <= 0xDF) || code == 0xF9 || code == 0xFA || code == 0xFE;
}

Kind kindOf(const Cell& cell) {
  const std::uint8_t code = cell.character;
  if (code == 0x00 || code == ' ' || code == 0xFF) return Kind::kBlank;
  // A glyph in the colour of its own background shows nothing on the screen.
  const int foreground = cell.attribute & 0x0F;
  const int background = (cell.attribute >> 4) & 0x07;
  if (foreground == background) return Kind::kBlank;
  return isDecoration(code) ? Kind::kDecoration : Kind::kText;
}

bool saysSomething(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z');
  });
}

struct Span {
  ScreenPhrase phrase;
  int end = 0;  // the column after its last character
};

// The phrases of one row, left to right.
void rowSpans(const Screen& screen, int row, std::vector<Span>& spans) {
  Span current;
  bool open = false;
  bool blankPending = false;
  const auto close = [&] {
    if (open && saysSomething(current.phrase.text)) spans.push_back(current);
    open = false;
    blankPending = false;
  };
  for (int column = 0; column < kColumns; ++column) {
    const Cell& cell = screen.cell(row, column);
    switch (kindOf(cell)) {
      case Kind::kDecoration:
        close();
        break;
      case Kind::kBlank:
        blankPending = open;
        break;
      case Kind::kText:
        if (!open) {
          current = Span{ScreenPhrase{row, column, {}, false}, column};
          open = true;
        } else if (blankPending) {
          current.phrase.text += ' ';
        }
        blankPending = false;
        appendUtf8(current.phrase.text, cp437ToUnicode(cell.character));
        current.end = column + 1;
        break;
    }
  }
  close();
}

// The phrase the cursor stands in or just after, on its row: what the screen asks.
int promptIndex(const Screen& screen, const std::vector<Span>& spans) {
  int found = -1;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const Span& span = spans[i];
    if (span.phrase.row == screen.cursorRow() && span.phrase.column <= screen.cursorColumn() &&
        screen.cursorColumn() <= span.end + 1) {
      found = static_cast<int>(i);
    }
  }
  return found;
}

bool sameOrEchoed(const ScreenPhrase& now, const ScreenPhrase& said) {
  if (now.row != said.row || now.column != said.column) return false;
  if (now.text == said.text) return true;
  // A question said once: its answer, echoed after it, is not a reason to say it again.
  if (!said.prompt) return false;
  if (!now.prompt) return now.text.starts_with(said.text);
  const std::size_t shorter = std::min(now.text.size(), said.text.size());
  return now.text.compare(0, shorter, said.text, 0, shorter) == 0;
}

// The phrases of every row, a row marked as going on with the row above joined to the phrase
// there that starts in the same column: one message wrapped over rows is one phrase.
std::vector<Span> screenSpans(const Screen& screen) {
  std::vector<Span> spans;
  std::vector<std::size_t> above;  // the phrases that the row above ends with
  for (int row = 0; row < kRows; ++row) {
    const std::size_t first = spans.size();
    rowSpans(screen, row, spans);
    std::vector<std::size_t> here;
    std::size_t next = first;
    if (screen.continued(row) && next < spans.size()) {
      const auto joined = std::find_if(above.begin(), above.end(), [&](std::size_t i) {
        return spans[i].phrase.column == spans[next].phrase.column;
      });
      if (joined != above.end()) {
        Span& into = spans[*joined];
        into.phrase.text += ' ' + spans[next].phrase.text;
        into.end = std::max(into.end, spans[next].end);
        here.push_back(*joined);
        spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(next));
      }
    }
    for (std::size_t i = next; i < spans.size(); ++i) here.push_back(i);
    above = std::move(here);
  }
  return spans;
}

}  // namespace

std::vector<ScreenPhrase> screenPhrases(const Screen& screen) {
  const std::vector<Span> spans = screenSpans(screen);
  const int prompt = promptIndex(screen, spans);

  // Blocks of phrases, each phrase under one on the row above it (within its columns).
  std::vector<std::vector<std::size_t>> blocks;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const ScreenPhrase& phrase = spans[i].phrase;
    std::size_t joined = blocks.size();
    for (std::size_t b = 0; b < blocks.size() && joined == blocks.size(); ++b) {
      const Span& last = spans[blocks[b].back()];
      if (last.phrase.row == phrase.row - 1 && last.phrase.column <= phrase.column &&
          phrase.column < last.end) {
        joined = b;
      }
    }
    if (joined == blocks.size()) blocks.emplace_back();
    blocks[joined].push_back(i);
  }

  // Blocks are made in the order of their first phrases, which is the reading order.
  std::vector<ScreenPhrase> phrases;
  phrases.reserve(spans.size());
  for (const auto& block : blocks) {
    for (const std::size_t i : block) {
      if (static_cast<int>(i) != prompt) phrases.push_back(spans[i].phrase);
    }
  }
  if (prompt >= 0) {
    phrases.push_back(spans[static_cast<std::size_t>(prompt)].phrase);
    phrases.back().prompt = true;
  }
  return phrases;
}

std::string TextRendition::next(const Screen& screen, std::string_view keysHint) {
  std::vector<ScreenPhrase> phrases = screenPhrases(screen);
  std::string lines;
  for (const ScreenPhrase& phrase : phrases) {
    const bool said = std::any_of(said_.begin(), said_.end(), [&](const ScreenPhrase& old) {
      return sameOrEchoed(phrase, old);
    });
    const bool repeat = phrase.prompt && prompt_ == Prompt::kEveryWait;
    if (said && !repeat) continue;
    lines += phrase.text;
    if (phrase.prompt && !keysHint.empty()) {
      lines += " (";
      lines += keysHint;
      lines += ')';
    }
    lines += '\n';
  }
  said_ = std::move(phrases);
  return lines;
}

}  // namespace veltrane
