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
  std::string_view name = request.command;
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  const CompanionProgram* program = findCompanion(name);
  if (program == nullptr) return -1;
  Console console(terminal);
  program->screen(console);
  return 0;
}

}  // namespace veltrane
