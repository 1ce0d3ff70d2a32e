// The backdrop, the panels and the sparkle: drawn under the menu, the quit question and the
// print prompt.
#pragma once

#include <string_view>

namespace veltrane {

class Console;

// A horizontal rule as wide as the panels: 46 characters 196, under the title of the menu and
// of the quit question.
inline constexpr std::string_view kPanelRule =
    "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"
    "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"
    "\xc4\xc4\xc4\xc4\xc4\xc4";
static_assert(kPanelRule.size() == 46);

// Light-green full blocks over the whole screen (rows 0-23, columns 0-78), row 24 blank; hides
// the cursor.
void drawBackdrop(Console& console);
// Clears rows 6-12, columns 16-61 with blanks that keep their colours; hides the cursor.
void drawMessagePanel(Console& console);
// Clears rows 5-16, columns 16-61 the same way, for the main menu; hides the cursor.
void drawMenuPanel(Console& console);

// One colour pass: ten sweeps over the columns, 800 random numbers, a block wherever a number
// falls on a row of the screen, never in column 79.
void sparklePass(Console& console, unsigned char attribute);
// The picture the program starts with: six passes over a cleared screen.
void openingSparkle(Console& console);
// The picture between an action and the menu: two passes over a cleared screen.
void interludeSparkle(Console& console);

}  // namespace veltrane
