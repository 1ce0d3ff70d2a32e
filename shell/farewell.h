// The farewell screen: the last picture, which stays in the terminal after the program ends.
#pragma once

namespace veltrane {

class Console;

// Clears the screen, writes the farewell rows 0-5 and shows the cursor, which ends at (11, 0)
// where the shell's prompt follows.
void showFarewell(Console& console);

}  // namespace veltrane
