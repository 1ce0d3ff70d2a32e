// The pager of the information and FAQ programs: one text, a page of it at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

class Console;

inline constexpr int kPageLines = 23;  // rows 1-23, between the title row and the status row

// The text as screen rows: tabs expanded, carriage returns dropped, lines longer than a row
// carried on to the next one, blank lines at the end left out.
std::vector<std::string> screenLines(std::string_view text);
int pageCount(const std::vector<std::string>& lines);

// Draws one page (0 is the first): the title row, the text rows and the status row with the
// page number and the keys.
void drawPage(Console& console, std::string_view title, const std::vector<std::string>& lines,
              int page);

// Shows the text until the user leaves: Enter, Space, Page Down and Down go on a page; Page
// Up, Up and Backspace go back; Home and End go to the first and the last page; Escape, Q or
// q leave, and so does Enter on the last page. Throws EndOfInput when no key can come.
void runPager(Console& console, std::string_view title, std::string_view text);

}  // namespace veltrane
