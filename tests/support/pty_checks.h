// Checks of a program run on a pseudo-terminal, shared by every suite that runs one.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty_session.h"

namespace veltrane::test_support {

// The terminal as the program found it: the modes of the pseudo-terminal (canonical input,
// echo, signals, the suspend character), the normal screen, a visible cursor, default colours
// and the cursor keys in their normal mode. Waits for the last bytes of the program first.
::testing::AssertionResult terminalRestored(PtySession& session);
// Only the modes of the pseudo-terminal as they were before the program started.
::testing::AssertionResult modesRestored(const PtySession& session);

// The text of a row from a column on, trailing blanks removed.
std::string textAt(const PtySession& session, int row, int column);

// No cell of the 80x25 screen in the terminal's default colours: every cell the program draws
// has its colours said, as a PC screen has them (a terminal with a light theme would show the
// default ones light). After the program's end, only the rows it left count, each up to its
// last glyph. Nothing to check where the terminal shows no colours.
::testing::AssertionResult noDefaultColours(const PtySession& session);

// Waits until the terminal shows the golden picture (see picture.h) as its rendition shows it,
// then checks that no cell is in the default colours; on failure the message holds both
// pictures and the lines that differ. When updating the golden files, a terminal with colours
// and UTF-8 writes the file from the screen once it has settled.
::testing::AssertionResult showsGolden(PtySession& session, const std::string& name,
                                       Milliseconds deadline = kDeadline);

}  // namespace veltrane::test_support
