/*
 * Turns the state a PtySession holds into test results whose failure messages say what differs.
 * The checks that take a session they may change first pump it through waitFor, then judge the
 * state it has reached; those that take a const session judge what has been read so far. A picture
 * cannot tell a default colour from light grey on black, so showsGolden follows a matching
 * comparison with noDefaultColours, which looks at the cells themselves.
 */
#include "tests/support/pty_checks.h"

#include <algorithm>
#include <string>

#include "console/utf8.h"
#include "tests/support/picture.h"
#include "tests/support/text.h"

namespace veltrane::test_support {

namespace {

std::string modeDifferences(const termios& was, const termios& now) {
  std::string text;
  const auto flag = [&text](const char* name, tcflag_t before, tcflag_t after) {
    if (before != after) text += std::string(name) + " flags changed; ";
  };
  flag("input", was.c_iflag, now.c_iflag);
  flag("output", was.c_oflag, now.c_oflag);
  flag("control", was.c_cflag, now.c_cflag);
  flag("local", was.c_lflag, now.c_lflag);
  // Looked at apart from the comparison: a terminal that was already raw at the start would show
  // no change and still be unusable for a shell.
  if ((now.c_lflag & ICANON) == 0) text += "not canonical; ";
  if ((now.c_lflag & ECHO) == 0) text += "no echo; ";
  for (std::size_t i = 0; i < NCCS; ++i) {
    if (was.c_cc[i] != now.c_cc[i]) text += "control character " + std::to_string(i) + " changed; ";
  }
  return text;
}

}  // namespace

::testing::AssertionResult terminalRestored(PtySession& session) {
  const auto screenRestored = [&session] {
    const Pen pen = session.pen();
    return !session.alternateScreen() && session.cursor().visible && pen.defaultForeground &&
           pen.defaultBackground && !pen.bold && !pen.blink && !pen.reverse;
  };
  // The result is left unused: after a timeout the checks below name the part that was not
  // restored.
  session.waitFor(screenRestored);
  std::string problems = modeDifferences(session.initialModes(), session.modes());
  if (session.alternateScreen()) problems += "still on the alternate screen; ";
  if (!session.cursor().visible) problems += "cursor hidden; ";
  const Pen pen = session.pen();
  if (!pen.defaultForeground || !pen.defaultBackground) problems += "colours not reset; ";
  if (pen.bold || pen.blink || pen.reverse) problems += "bold, blink or reverse left on; ";
  if (session.applicationCursorKeys()) problems += "cursor keys left in keypad mode; ";
  if (problems.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << problems << "\n" << session.report();
}

::testing::AssertionResult modesRestored(const PtySession& session) {
  const std::string problems = modeDifferences(session.initialModes(), session.modes());
  if (problems.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << problems << "\n" << session.report();
}

std::string textAt(const PtySession& session, int row, int column) {
  // Columns are characters, not bytes.
  const std::u32string text = decodeUtf8(session.rowText(row));
  // substr throws for a start past the end, so a column beyond the trimmed row is pulled back to
  // its size and gives an empty text.
  return utf8(text.substr(std::min(text.size(), static_cast<std::size_t>(column))));
}

::testing::AssertionResult showsGolden(PtySession& session, const std::string& name,
                                       Milliseconds deadline) {
  // The golden files hold the picture in colours and UTF-8; the other renditions are checked
  // against it even while updating.
  if (updatingGolden() && session.rendition().colours && session.rendition().utf8) {
    // The condition never holds, so this reads output for the full 500 ms.
    session.waitFor([] { return false; }, Milliseconds(500));  // let the screen settle
    return matchesGolden(session.picture(), name);
  }
  const std::string golden = goldenPicture(name);
  if (golden.empty()) return ::testing::AssertionFailure() << "no golden file " << goldenPath(name);
  const std::string expected = shownAs(golden, session.rendition());
  // The picture is drawn anew for each try and the first match ends the wait, so a screen that is
  // shown only for a moment can match too.
  if (session.waitFor([&] { return session.picture() == expected; }, deadline)) {
    return noDefaultColours(session);
  }
  return ::testing::AssertionFailure()
         << "the screen differs from " << goldenPath(name) << " as shown here\n"
         << samePicture(expected, session.picture()).message() << "standard error:\n"
         << session.errorOutput();
}

::testing::AssertionResult noDefaultColours(const PtySession& session) {
  if (!session.rendition().colours) return ::testing::AssertionSuccess();
  std::string cells;
  int count = 0;
  for (int row = 0; row < 25 && row < session.rows(); ++row) {
    int end = std::min(80, session.columns());
    if (!session.running()) {
      while (end > 0 && session.cell(row, end - 1).glyph == U' ') --end;
    }
    for (int column = 0; column < end; ++column) {
      const TerminalCell cell = session.cell(row, column);
      // A blank shows only its background.
      const bool blank = cell.glyph == U' ' && !cell.reverse && !cell.underline;
      // A blank with foreground -1 on background 0 passes, while a letter in the same colours is
      // counted. A reversed or underlined blank shows its foreground, so it needs both.
      if ((blank || cell.foreground >= 0) && cell.background >= 0) continue;
      // Each such cell is counted but only the first 12 are named: a whole default screen would
      // list 2000.
      if (++count <= 12) cells += " (" + std::to_string(row) + ", " + std::to_string(column) + ")";
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << count << " cells in the terminal's default colours:" << cells
         << (count > 12 ? " ..." : "") << "\n"
         << session.report();
}

}  // namespace veltrane::test_support
