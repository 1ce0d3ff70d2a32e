// What the shell's screens should look like, worked out without the code that draws them.
#pragma once

#include "console/screen.h"
#include "furniture/tests/sparkle_reference.h"

namespace veltrane::shell_test {

// The sparkle beneath the menu, as the furniture's tests work it out.
using furniture_test::interludePicture;
using furniture_test::kInterludeNumbers;
using furniture_test::kOpeningPasses;
using furniture_test::Picture;
using furniture_test::ReferenceGenerator;
using furniture_test::sparklePicture;

// The menu panel: rows 5-16, columns 16-61.
bool insideMenuPanel(int row, int column);

}  // namespace veltrane::shell_test
