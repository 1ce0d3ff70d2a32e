// The panels: blank boxes over the backdrop, 46 columns wide from column 16, that hold the main
// menu, the quit question and the print prompt.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/cp437.h"
#include "furniture/repeated.h"

namespace veltrane {

class Console;

// Where every panel stands: its first column and its width.
inline constexpr std::int16_t kPanelColumn = 16;
inline constexpr std::size_t kPanelWidth = 46;

// A horizontal rule as wide as the panels, under the title of the menu and of the quit
// question.
inline constexpr auto kPanelRule = repeated<kPanelWidth>(kHorizontalLine);

// Clears rows 6-12, columns 16-61 with blanks that keep their colours; hides the cursor.
void drawMessagePanel(Console& console);
// Clears rows 5-16, columns 16-61 the same way, for the main menu; hides the cursor.
void drawMenuPanel(Console& console);

}  // namespace veltrane
