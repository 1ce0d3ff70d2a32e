/*
 * Packs a program path and command tail into fixed-size storage, and separately reads from the two
 * texts what is asked of the command interpreter. Lengths are checked before copying, so text that
 * is too long is refused rather than cut.
 */
#include "shell/launcher.h"

#include <cstring>

namespace veltrane {

namespace launch {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// How many blanks text starts with.
std::size_t leadingBlanks(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && isBlank(text[at])) ++at;
  return at;
}

}  // namespace

bool buildCommandTail(const char* tail, CommandTail& out) {
  const std::size_t length = tail == nullptr ? 0 : std::strlen(tail);
  if (length > kMaxTail) return false;
  out[0] = static_cast<std::uint8_t>(length);
  if (length > 0) std::memcpy(out.data() + 1, tail, length);
  // The longest tail, 126 characters, puts the carriage return at index 127, the last of the 128
  // bytes.
  out[length + 1] = kCarriageReturn;
  return true;
}

bool fillLaunchStorage(const char* path, const char* tail, LaunchStorage& storage) {
  if (path == nullptr) return false;
  const std::size_t length = std::strlen(path);
  if (length > kMaxPath || !buildCommandTail(tail, storage.tail)) return false;
  std::memcpy(storage.path.data(), path, length + 1);
  return true;
}

// The view points into tail and is valid only as long as that array lives.
std::string_view tailText(const CommandTail& tail) {
  return {reinterpret_cast<const char*>(tail.data() + 1), tail[0]};
}

InterpreterRequest interpreterRequest(std::string_view path, std::string_view tail) {
  InterpreterRequest request;
  request.toInterpreter = equalsIgnoringCase(path, kCommandInterpreter);
  tail.remove_prefix(leadingBlanks(tail));
  if (tail.size() >= 2 && tail[0] == '/' && (tail[1] == 'c' || tail[1] == 'C')) {
    request.hasCommand = true;
    // For " /c  edit x" the command is "  edit x" and programAt is 2.
    request.command = tail.substr(2);
    request.programAt = leadingBlanks(request.command);
  }
  return request;
}

}  // namespace launch

}  // namespace veltrane
