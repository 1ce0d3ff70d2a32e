// The sparkle: coloured blocks strewn over a cleared screen, when the program starts and
// between an action and the main menu.
#pragma once

namespace veltrane {

class Console;

// One colour pass: ten sweeps over the columns, 800 random numbers, a block wherever a number
// falls on a row of the screen, never in column 79.
void sparklePass(Console& console, unsigned char attribute);
// The picture the program starts with: six passes over a cleared screen.
void openingSparkle(Console& console);
// The picture between an action and the menu: two passes over a cleared screen.
void interludeSparkle(Console& console);

}  // namespace veltrane
