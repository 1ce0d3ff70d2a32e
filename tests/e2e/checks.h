// Checks shared by the end-to-end suites.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "tests/e2e/pty_session.h"

namespace veltrane::e2e {

// The terminal as the program found it: the modes of the pseudo-terminal (canonical input,
// echo, signals, the suspend character), the normal screen, a visible cursor, default colours
// and the cursor keys in their normal mode. Waits for the last bytes of the program first.
::testing::AssertionResult terminalRestored(PtySession& session);

// Ended by that signal, or with status 0 when there is none.
::testing::AssertionResult endedAs(const ExitStatus& status, std::optional<int> signal);

// The text of a row from a column on, trailing blanks removed.
std::string textAt(const PtySession& session, int row, int column);

}  // namespace veltrane::e2e
