// The backdrop: the screen full of light-green blocks under the quit question and the print
// prompt.
#pragma once

namespace veltrane {

class Console;

// Light-green full blocks over the whole screen (rows 0-23, columns 0-78), row 24 blank; hides
// the cursor.
void drawBackdrop(Console& console);

}  // namespace veltrane
