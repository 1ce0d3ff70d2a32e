/*
 * Turns a text into rows of at most 80 characters, then shows them 23 at a time in a loop that
 * draws a page, reads a key and moves. The rows are made once per run and the page number is the
 * loop's only changing state, so each pass repaints the whole screen from those two. Keys become
 * steps first; the loop then clamps the page between the first and the last, so a step past either
 * end redraws the same page.
 */
#include "companions/pager.h"

#include <algorithm>
#include <cstdint>

#include "console/console.h"
#include "console/keys.h"
#include "furniture/repeated.h"

namespace veltrane {

namespace {

constexpr std::uint8_t kTitleAttribute = attr::onBackground(attr::kWhite, attr::kBlue);
constexpr std::uint8_t kTextAttribute = attr::kLightGrey;
constexpr std::uint8_t kPageAttribute = attr::kYellow;
constexpr std::uint8_t kKeysAttribute = attr::kLightCyan;
constexpr int kTabWidth = 8;

constexpr auto kTitleRow = repeated<80>(' ');
// The status row stops at column 78: a character in the last cell of the screen scrolls it.
constexpr auto kStatusRow = repeated<79>(' ');
constexpr std::string_view kKeysOn =
    "  Enter/Space/PgDn: next  PgUp/Bksp: back  Home/End  Esc/Q: menu";
constexpr std::string_view kKeysOnLast =
    "  Enter/Esc/Q: back to the menu   PgUp/Bksp: back   Home/End";
constexpr std::int16_t kKeysColumn = 15;  // after " Page 999 of 999"
// The longer text has 64 characters: 15 + 64 = 79 fills columns 15 to 78 exactly, so one more
// character fails to compile instead of reaching the last cell.
static_assert(kKeysColumn + kKeysOn.size() <= 79 && kKeysColumn + kKeysOnLast.size() <= 79);

enum class Step { kNext, kBack, kFirst, kLast, kLeave, kStay };

// One key read as a step: keys without a character arrive as 0 and then their scan code.
Step readStep(Console& console, bool lastPage) {
  const std::int16_t k = console.readKeyEcho();
  if (k == 0) {
    // The scan code is taken even for a key that has no step here; left unread, it would pass for
    // a character on the next call, and one equal to 'Q' would leave the pager.
    switch (console.readKeyEcho()) {
      case key::kPageDown:
      case key::kDown:
        return Step::kNext;
      case key::kPageUp:
      case key::kUp:
        return Step::kBack;
      case key::kHome:
        return Step::kFirst;
      case key::kEnd:
        return Step::kLast;
      default:
        return Step::kStay;
    }
  }
  switch (k) {
    case key::kEnter:
      return lastPage ? Step::kLeave : Step::kNext;
    case ' ':
      return Step::kNext;
    case key::kBackspace:
      return Step::kBack;
    case key::kEscape:
    case 'Q':
    case 'q':
      return Step::kLeave;
    default:
      return Step::kStay;
  }
}

void appendExpanded(std::string& row, char c) {
  if (c == '\t') {
    // Tab stops count from the start of the text's line: at length 3 this adds 5 spaces, at length
    // 8 a full 8. As 80 is a multiple of 8, the stops stay aligned in carried-on rows.
    row.append(static_cast<std::size_t>(kTabWidth) - row.size() % kTabWidth, ' ');
  } else if (c != '\r') {
    row += c;
  }
}

}  // namespace

std::vector<std::string> screenLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string row;
    for (char c : text.substr(0, end)) appendExpanded(row, c);
    // Strictly greater: 80 characters stay one row with no empty row after it, and 200 become rows
    // of 80, 80 and 40.
    while (row.size() > kColumns) {
      lines.push_back(row.substr(0, kColumns));
      row.erase(0, kColumns);
    }
    lines.push_back(std::move(row));
    text.remove_prefix(end == text.size() ? end : end + 1);
  }
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) {
    lines.pop_back();
  }
  return lines;
}

int pageCount(const std::vector<std::string>& lines) {
  // Rounds up: 23 rows give 1 page, 24 give 2. No rows still give 1, which keeps the last page
  // number from falling to -1.
  return std::max(1, static_cast<int>((lines.size() + kPageLines - 1) / kPageLines));
}

void drawPage(Console& console, std::string_view title, const std::vector<std::string>& lines,
              int page) {
  console.clearScreen();
  console.cursorOff();
  console.moveCursor(0, 0);
  console.putAttrText(kTitleRow, kTitleAttribute);
  const std::size_t shown = std::min(title.size(), kTitleRow.size());
  // The unsigned subtraction cannot wrap, as shown is at most 80; a title of 34 characters starts
  // at column 23.
  console.moveCursor(0, static_cast<std::int16_t>((kColumns - shown) / 2));
  console.putAttrText(title.substr(0, shown), kTitleAttribute);

  const std::size_t first = static_cast<std::size_t>(page) * kPageLines;
  for (std::size_t i = 0; i < kPageLines && first + i < lines.size(); ++i) {
    console.moveCursor(static_cast<std::int16_t>(1 + i), 0);
    console.putAttrText(lines[first + i], kTextAttribute);
  }

  const int count = pageCount(lines);
  console.moveCursor(24, 0);
  console.putAttrText(kStatusRow, kPageAttribute);
  console.moveCursor(24, 0);
  console.printText(" Page %d of %d", page + 1, count);
  console.moveCursor(24, kKeysColumn);
  console.putAttrText(page + 1 == count ? kKeysOnLast : kKeysOn, kKeysAttribute);
  // Keys are read here: their echo lands on the title row, which the next page redraws.
  console.moveCursor(0, 0);
}

void runPager(Console& console, std::string_view title, std::string_view text) {
  const std::vector<std::string> lines = screenLines(text);
  const int last = pageCount(lines) - 1;
  int page = 0;
  for (;;) {
    drawPage(console, title, lines, page);
    switch (readStep(console, page == last)) {
      case Step::kNext:
        page = std::min(page + 1, last);
        break;
      case Step::kBack:
        page = std::max(page - 1, 0);
        break;
      case Step::kFirst:
        page = 0;
        break;
      case Step::kLast:
        page = last;
        break;
      case Step::kLeave:
        return;
      case Step::kStay:
        break;
    }
  }
}

}  // namespace veltrane
