/*
 * Judges how a program ended and in what state it left its pseudo-terminal, with the reasons in
 * the failure message. terminalRestored draws on two sources: the termios modes, compared by
 * modeDifferences, and the screen, cursor and pen that the session reports. It collects every
 * problem before it fails, so one run shows them all.
 */
#include "tests/e2e/checks.h"

#include <string>

namespace veltrane::e2e {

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
  // Required whatever the starting modes were: a terminal that began without line input or echo
  // shows no difference above but still fails here.
  if ((now.c_lflag & ICANON) == 0) text += "not canonical; ";
  if ((now.c_lflag & ECHO) == 0) text += "no echo; ";
  for (std::size_t i = 0; i < NCCS; ++i) {
    if (was.c_cc[i] != now.c_cc[i]) text += "control character " + std::to_string(i) + " changed; ";
  }
  return text;
}

}  // namespace

::testing::AssertionResult endedAs(const ExitStatus& status, std::optional<int> signal) {
  // With a signal given, only death by that signal passes; without one, only exit status 0 does.
  if (signal ? status.killedBy(*signal) : status.exitedWith(0)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << describe(status);
}

::testing::AssertionResult terminalRestored(PtySession& session) {
  const auto screenRestored = [&session] {
    const Pen pen = session.pen();
    return !session.alternateScreen() && session.cursor().visible && pen.defaultForeground &&
           pen.defaultBackground && !pen.bold && !pen.blink && !pen.reverse;
  };
  // The result is dropped on purpose. If the wait runs out, the checks below look again and name
  // what is still wrong.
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

std::string textAt(const PtySession& session, int row, int column) {
  const std::string text = session.rowText(row);
  // Columns are characters, not bytes: skip column characters of UTF-8.
  std::size_t at = 0;
  // Each round passes one lead byte and the continuation bytes (10xxxxxx) after it. For column 1
  // of "é5", bytes C3 A9 35, it stops at index 2 and returns "5".
  for (int skipped = 0; skipped < column && at < text.size(); ++skipped) {
    do {
      ++at;
    } while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  }
  // For a column past the end of the row, the index has stopped at the text's size and the result
  // is empty.
  return text.substr(at);
}

}  // namespace veltrane::e2e
