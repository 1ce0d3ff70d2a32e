// The pictures of the documentation: one scripted run of the whole program on the in-memory
// terminal, and the screens it shows at three of its key reads.
#pragma once

#include <string>
#include <vector>

#include "console/screen.h"

namespace veltrane::tools {

struct Picture {
  std::string fileName;  // in docs/
  std::string title;     // the picture's accessible name
  Screen screen;
};

// The main menu over the opening sparkle, the age question and the results screen, in that
// order. Throws std::runtime_error when the run did not show one of them: the screens have
// changed under the script, which then needs new keys.
std::vector<Picture> documentationPictures();

}  // namespace veltrane::tools
