// Golden screens: the picture of a whole screen kept in a small file under tests/e2e/golden/.
//
// A picture (PtySession::picture) is a cursor line ("cursor 11 0 shown"), the rows of glyphs,
// each closed by '|', an empty line, the rows of attributes, each closed by '|', and a legend.
// An attribute is one character per cell: '.' a blank on black; 0-9 and A-F a glyph in that PC
// colour on black; a lower-case letter any other attribute byte, which the legend gives in hex
// (a=84 is blinking red on black). A blank shows only its background, so its foreground is not
// compared. Lines of the file that start with '#' are comments.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/pty_session.h"

namespace veltrane::e2e {

// Waits until the terminal shows the golden picture; on failure the message holds both
// pictures and the rows that differ. With VELTRANE_UPDATE_GOLDEN=1 in the environment the file
// is written from the screen instead (check it by eye before committing it).
::testing::AssertionResult showsGolden(PtySession& session, const std::string& name,
                                       Milliseconds deadline = kDeadline);

// The picture stored in a golden file, without its comments.
std::string goldenPicture(const std::string& name);

// A picture taken apart, for comparing a part of the screen.
struct Picture {
  std::string cursor;                  // "cursor 15 61 hidden"
  std::vector<std::u32string> glyphs;  // one row each
  std::vector<std::string> attributes;
  std::string legend;
};
Picture parsePicture(const std::string& picture);

}  // namespace veltrane::e2e
