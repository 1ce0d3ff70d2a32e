// The printed report of a run: the page as bytes, and printing it from the print panel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assessment/scores.h"
#include "console/cp437.h"
#include "furniture/repeated.h"

namespace veltrane {

class Console;
class Host;

// The rule between the parts of the results, the same on the screen and on the printed page.
inline constexpr auto kResultsRule = repeated<73>(kHorizontalLine);

// One page as the printer receives it: code page 437 bytes, every line break sent as carriage
// return and line feed, ended by one form feed. Fixed in size, so that it goes out in one write.
class ReportPage {
 public:
  static constexpr std::size_t kCapacity = 4096;  // a pipe always takes this much at once

  // Appends the text, its line breaks as CR LF and its "%d" as the value in decimal.
  void write(std::string_view text, std::optional<std::int16_t> value = std::nullopt);
  std::string_view bytes() const { return {bytes_.data(), length_}; }
  // The same page in UTF-8: each byte as the glyph it shows on the screen (the rules as U+2500),
  // the tab, the line breaks and the form feed as they are. What a print queue and the browser
  // edition's sheet and text download get.
  std::string text() const;

 private:
  void put(char byte);

  std::array<char, kCapacity> bytes_{};
  std::size_t length_ = 0;
};

// The page for the four category points of the record, with the total and the verdict of its
// band in the paper's own wording. Changes nothing.
ReportPage buildReportPage(const AssessmentScores& scores);

// Shows "PRINTING DATA" on the print panel and has the host print the page. When it could not
// be delivered, says so and why on the panel and waits for a key; so it does when a command
// printed it but said something on its error output, and when the page went where the host can
// name (a file, a device, a command, a print queue and its request, or a stopped queue that
// holds it). A good print that the host cannot name (the page shows the report itself) waits
// for nothing. Either way the next number question reads a fresh line. True when the page
// arrived.
bool printReport(Console& console, const AssessmentScores& scores, Host& host);

// A message in rows of at most width characters, broken at blanks (a word longer than a row
// where the row ends). What does not fit into rows rows is cut, and the last row ends in "...".
std::vector<std::string> wrapWords(std::string_view text, std::size_t width, std::size_t rows);

}  // namespace veltrane
