#include "assessment/report.h"

#include <charconv>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "console/host.h"
#include "furniture/panels.h"

namespace veltrane {

namespace {

void writeVerdict(ReportPage& page, std::int16_t total) {
  switch (verdictBand(total)) {
    case VerdictBand::Unlikely:
      page.write("  Oh dear.... Your score is only %d... and that is unlikely to get\n", total);
      page.write("  you in. Ever thought about Australia ???\n");
      break;
    case VerdictBand::NearMiss:
      // The subtraction is done in int, so the result is cast back to the type write takes. In
      // this band it lies between 1 and 9: a total of 27 gives 2.
      page.write("  Bad luck... Your score is %d points below the pass mark\n",
                 static_cast<std::int16_t>(kPassMark - total));
      page.write("  But don't despair, since you will enter the monthly pool, and\n");
      page.write("  could still be in with a chance. \n");
      break;
    case VerdictBand::Pass:
      page.write("  CONGRATULATIONS... you have acheived a pass grade.....\n");
      page.write("  send me a postcard from the South Island !!!\n");
      break;
  }
}

void writeRule(ReportPage& page, std::string_view lineBreaks) {
  page.write(" ");
  page.write(kResultsRule);
  page.write(lineBreaks);
}

// The rows of the print panel that a message fills: those between the printer prompt (row 6)
// and the key that goes on (row 12). Each starts with a blank, so a message has one column less.
constexpr int kFirstMessageRow = 7;
constexpr int kLastMessageRow = 11;
constexpr std::size_t kMessageRows = kLastMessageRow - kFirstMessageRow + 1;
constexpr std::size_t kMessageWidth = kPanelWidth - 1;
// A head that runs long (a file's name) leaves at least this many rows to what was said.
constexpr std::size_t kCauseRows = 2;

// Bytes other than printable ASCII as '?' (a name or a message from outside may hold anything),
// a tab as a blank to break at.
std::string shownText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (c == '\t') c = ' ';
  }
  return asPrintableAscii(shown);
}

// In place of "PRINTING DATA": what came of the print (head), what was said of it (cause) over
// the rows free for it, and the key that goes on, which it waits for.
void showOutcome(Console& console, const std::string& head, const std::string& cause) {
  std::vector<std::string> rows = wrapWords(
      shownText(head), kMessageWidth, cause.empty() ? kMessageRows : kMessageRows - kCauseRows);
  const std::size_t headRows = rows.size();
  if (!cause.empty()) {
    const std::vector<std::string> said =
        wrapWords(shownText(cause), kMessageWidth, kMessageRows - rows.size());
    rows.insert(rows.end(), said.begin(), said.end());
  }
  for (int row = kFirstMessageRow; row <= kLastMessageRow; ++row) {
    console.moveCursor(row, kPanelColumn);
    console.putAttrText(std::string(kPanelWidth, ' '), attr::kLightGreen);
    const std::size_t index = static_cast<std::size_t>(row - kFirstMessageRow);
    if (index < rows.size()) {
      console.moveCursor(row, kPanelColumn);
      console.printText(" " + rows[index]);
      // The head and what was said are each one text, said in words as one line.
      if (index != 0 && index != headRows) console.markContinued(row);
    }
  }
  console.moveCursor(12, kPanelColumn);
  console.putAttrText("        PRESS ANY KEY TO CONTINUE", attr::kYellow);
  console.readKeyEcho();
}

}  // namespace

std::string ReportPage::text() const { return cp437PrinterTextToUtf8(bytes()); }

// Bytes beyond the capacity are dropped without notice, so a text added to the page must leave it
// within 4096 bytes, counting two for each line break.
void ReportPage::put(char byte) {
  if (length_ < bytes_.size()) bytes_[length_++] = byte;
}

// Only the first "%d" takes the value, because the value is reset once used. A later "%d", or one
// in a call without a value, is copied as it stands.
void ReportPage::write(std::string_view text, std::optional<std::int16_t> value) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (value && text.substr(i, 2) == "%d") {
      // Eight characters are enough: the longest std::int16_t, -32768, needs six.
      std::array<char, 8> digits{};
      const auto result = std::to_chars(digits.begin(), digits.end(), *value);
      for (const char* digit = digits.data(); digit != result.ptr; ++digit) put(*digit);
      value.reset();
      // Steps over the 'd'; the loop's own step has the '%'.
      ++i;
    } else if (text[i] == '\n') {
      put('\r');
      put('\n');
    } else {
      put(text[i]);
    }
  }
}

ReportPage buildReportPage(const AssessmentScores& scores) {
  const std::int16_t total = totalScore(scores);
  ReportPage page;
  page.write("\n\n\n");
  writeRule(page, "\n");
  writeRule(page, "\n\n");
  page.write("\tVELTRANE V1.0\n\n");
  page.write("\n\tRESULTS OF POINTS TEST\n\n");
  page.write("\tFOR _____________________________\n\n\n");
  page.write("   Points scored for QUALIFICATIONS :       %d  out of possible 15\n\n",
             scores.qualificationPoints);
  page.write("   Points scored for WORK EXPERIENCE:       %d  out of possible 10\n\n",
             scores.experiencePoints);
  page.write("   Points scored for AGE FACTOR     :       %d  out of possible 10\n\n",
             scores.agePoints);
  page.write("   Points scored for SETTLEMENT     :       %d  out of possible 5\n\n\n",
             scores.settlementPoints);
  page.write("   TOTAL SCORE IS %d, OUT OF A MAXIMUM POSSIBLE 40 POINTS\n\n", total);
  writeRule(page, "\n\n");
  page.write("\n\n  BASKEL SAYS:\n\n");
  writeVerdict(page, total);
  writeRule(page, "\n");
  writeRule(page, "\n");
  page.write("\f");
  return page;
}

std::vector<std::string> wrapWords(std::string_view text, std::size_t width, std::size_t rows) {
  std::vector<std::string> lines;
  if (width == 0 || rows == 0) return lines;
  std::string line;
  while (true) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const std::string_view word = text.substr(0, text.find(' '));
    const std::size_t needed = line.empty() ? word.size() : line.size() + 1 + word.size();
    if (needed <= width) {
      if (!line.empty()) line += ' ';
      line += word;
      text.remove_prefix(word.size());
      continue;
    }
    if (lines.size() + 1 == rows) {
      // The last row: as much as fits of what is left, then the ellipsis.
      if (!line.empty()) line += ' ';
      line += text;
      line.resize(width - std::min<std::size_t>(width, 3));
      lines.push_back(line + "...");
      return lines;
    }
    if (line.empty()) {
      line = word.substr(0, width);  // a word longer than a row is broken where the row ends
      text.remove_prefix(line.size());
    }
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool printReport(Console& console, const AssessmentScores& scores, Host& host) {
  console.moveCursor(10, 24);
  console.putAttrText("        PRINTING DATA", attr::kBlinkingRed);
  console.present();
  const ReportPage page = buildReportPage(scores);
  const std::string text = page.text();
  const PrintOutcome outcome = host.printPage({page.bytes(), text});
  console.nextNumberFromFreshLine();
  if (outcome.failure) {
    showOutcome(console, "Report not printed: " + outcome.failure->reason, outcome.failure->cause);
    return false;
  }
  if (!outcome.remark.empty()) {
    showOutcome(console, "Report printed, but the command said:", outcome.remark);
  } else if (outcome.held) {
    showOutcome(console, "Report held: " + outcome.where,
                "The queue is stopped; the report prints once it is started again.");
  } else if (!outcome.where.empty()) {
    showOutcome(console, "Report printed: " + outcome.where, {});
  }
  return true;
}

}  // namespace veltrane
