#include "web/in_process.h"

#include <string_view>

#include "companions/programs.h"
#include "console/console.h"

namespace veltrane {

namespace {

// The program that the command interpreter "\command.com" is told to run by "/c NAME" (the
// menu's own form, written without a blank), or an empty name.
std::string_view commandOf(std::string_view path, std::string_view tail) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  constexpr std::string_view kInterpreter = "\\command.com";
  if (path.size() != kInterpreter.size()) return {};
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (lower(path[i]) != kInterpreter[i]) return {};
  }
  while (!tail.empty() && (tail.front() == ' ' || tail.front() == '\t')) tail.remove_prefix(1);
  if (tail.size() < 2 || tail[0] != '/' || lower(tail[1]) != 'c') return {};
  tail.remove_prefix(2);
  while (!tail.empty() && (tail.front() == ' ' || tail.front() == '\t')) tail.remove_prefix(1);
  return tail;
}

}  // namespace

std::int16_t runCompanionInProcess(Terminal& terminal, const char* path, const char* tail) {
  if (path == nullptr || tail == nullptr) return -1;
  const CompanionProgram* program = findCompanion(commandOf(path, tail));
  if (program == nullptr) return -1;
  Console console(terminal);
  program->screen(console);
  return 0;
}

}  // namespace veltrane
