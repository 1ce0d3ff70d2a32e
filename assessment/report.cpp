/*
 * Builds the printed report as a block of bytes in memory and then hands it to the host in one
 * piece. The page is put together from fixed texts, the points in the record and a verdict chosen
 * by the total, and all of it passes through ReportPage, which converts line breaks and numbers on
 * the way in. Printing draws on the print panel, which must already be on the screen; a failure
 * replaces the progress message there and waits for a key.
 */
#include "assessment/report.h"

#include <charconv>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "console/host.h"
#include "furniture/panels.h"
#include "furniture/repeated.h"

namespace veltrane {

namespace {

// 73 line characters; writeRule puts one space before them, so a rule ends in column 74 of the
// paper.
constexpr auto kRule = repeated<73>(kHorizontalLine);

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

// The caller passes the breaks that end the rule, since some rules are followed by a blank line
// and some are not.
void writeRule(ReportPage& page, std::string_view lineBreaks) {
  page.write(" ");
  page.write(kRule);
  page.write(lineBreaks);
}

// One row of the panel from any text: bytes other than printable ASCII as '?' (a name or a
// message from outside may hold anything), cut to the panel's width.
std::string panelLine(std::string_view text) {
  return asPrintableAscii(text.substr(0, kPanelWidth));
}

// In place of "PRINTING DATA": that it was not printed, why, and the key that goes on.
void showFailure(Console& console, const PrintFailure& failure) {
  console.moveCursor(10, kPanelColumn);
  // Blanks the whole row first, as the reason may be shorter than the message it replaces and
  // would leave part of it standing. Writing the blanks moves the cursor, so it is set back
  // afterwards.
  console.putAttrText(std::string(kPanelWidth, ' '), attr::kLightGreen);
  console.moveCursor(10, kPanelColumn);
  console.printText(panelLine(" Report not printed: " + failure.reason));
  if (!failure.cause.empty()) {
    console.moveCursor(11, kPanelColumn);
    console.printText(panelLine(" " + failure.cause));
  }
  console.moveCursor(12, kPanelColumn);
  console.putAttrText("        PRESS ANY KEY TO CONTINUE", attr::kYellow);
  console.readKeyEcho();
}

}  // namespace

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

void printReport(Console& console, const AssessmentScores& scores, Host& host) {
  console.moveCursor(10, 24);
  console.putAttrText("        PRINTING DATA", attr::kBlinkingRed);
  // Comes before the host's call, so that the message is up while the page is being delivered.
  console.present();
  const ReportPage page = buildReportPage(scores);
  const std::optional<PrintFailure> failure = host.printPage(page.bytes());
  console.nextNumberFromFreshLine();
  if (failure) showFailure(console, *failure);
}

}  // namespace veltrane
