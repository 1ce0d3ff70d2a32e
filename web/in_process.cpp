/*
 * Turns the menu's command line into a direct call of a companion's screen function, and gives -1
 * before any Console is made when the line does not lead to one.
 */
#include "web/in_process.h"

#include <string_view>

#include "companions/programs.h"
#include "console/console.h"
#include "shell/launcher.h"

namespace veltrane {

std::int16_t runCompanionInProcess(Terminal& terminal, const char* path, const char* tail) {
  if (path == nullptr || tail == nullptr) return -1;
  const launch::InterpreterRequest request = launch::interpreterRequest(path, tail);
  if (!request.toInterpreter || !request.hasCommand) return -1;
  const CompanionProgram* program = findCompanion(request.command.substr(request.programAt));
  if (program == nullptr) return -1;
  Console console(terminal);
  // Exceptions pass through to the caller: BrowserHost turns Interrupted into a status.
  program->screen(console);
  return 0;
}

}  // namespace veltrane
