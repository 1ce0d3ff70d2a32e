/*
 * Chooses between line mode and the full screen, then passes calls on to the one that was opened.
 * The answer of chooseLineMode goes to open, which fills lines_ or screen_; get needs that to have
 * succeeded, since it dereferences one of them.
 */
#include "console/program_terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "console/terminal_description.h"

namespace veltrane {

namespace {

bool cannotMoveTheCursor(const char* term) {
  if (std::strcmp(term, "dumb") == 0) return true;  // whether or not terminfo has it
  TerminalDescription description;
  std::string error;
  // A name that terminfo does not know gives false, so the full screen is still tried and can
  // refuse with its error.
  return !describeTerminal(term, true, description, error) && description.known;
}

}  // namespace

bool chooseLineMode() {
  const char* asked = std::getenv(kLineModeVariable);
  const char* term = std::getenv("TERM");
  const bool lineMode = (asked != nullptr && std::strcmp(asked, "1") == 0) ||
                        !isatty(STDOUT_FILENO) ||
                        (term != nullptr && *term != '\0' && cannotMoveTheCursor(term));
  // The last argument replaces a value already there, such as 0 when the output is a pipe.
  if (lineMode) setenv(kLineModeVariable, "1", 1);
  return lineMode;
}

bool ProgramTerminal::open(bool lineMode, std::string& error) {
  if (lineMode) {
    lines_ = LineTerminal::open(error);
    return lines_ != nullptr;
  }
  screen_ = CursesTerminal::open(error);
  return screen_ != nullptr;
}

void ProgramTerminal::closeLeaving(const Screen& screen) {
  if (lines_) lines_->closeLeaving(screen);
  if (screen_) screen_->closeLeaving(screen);
}

void ProgramTerminal::restore(CursesTerminal::TypedAhead typedAhead) {
  if (lines_) lines_->restore();
  if (screen_) screen_->restore(typedAhead);
}

void ProgramTerminal::reset() {
  lines_.reset();
  screen_.reset();
}

}  // namespace veltrane
