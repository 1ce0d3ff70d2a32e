// The map program: the map that the build worked out, as cells, and as its picture over them
// where the console's terminal can show one.
#pragma once

namespace veltrane {

class Console;

// Enter, Escape, q and Q end it. Throws EndOfInput when no key can come.
void showMap(Console& console);

}  // namespace veltrane
