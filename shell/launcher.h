// What the menu asks of a launch: the program path and the command tail it hands a child, in
// fixed storage, and what they ask of the command interpreter. The host starts the child.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veltrane {

namespace launch {

inline constexpr std::size_t kMaxPath = 44;   // characters of the program path
inline constexpr std::size_t kMaxTail = 126;  // characters of a command tail
inline constexpr std::uint8_t kCarriageReturn = 13;
// The command interpreter, as the menu names it to run a companion program.
inline constexpr char kCommandInterpreter[] = "\\command.com";

// The command tail as a child receives it: one length byte (the carriage return not
// counted), the characters, a carriage return.
using CommandTail = std::array<std::uint8_t, kMaxTail + 2>;

// What one launch is given, in fixed storage.
struct LaunchStorage {
  std::array<char, kMaxPath + 1> path{};  // the program path and a terminating zero
  CommandTail tail{};
};

// False when the tail is longer than a command tail can hold; nothing is cut short then.
bool buildCommandTail(const char* tail, CommandTail& out);
// Copies the path and builds the tail; false when either does not fit.
bool fillLaunchStorage(const char* path, const char* tail, LaunchStorage& storage);
std::string_view tailText(const CommandTail& tail);

// What a launch asks of the command interpreter, read from the menu's path and tail: whether
// the path names it ("\command.com", in any case), and whether the tail (after blanks) starts
// with "/c" (either case), and the command after that, as it stands, its blanks kept, with
// where its first word (the program) begins.
struct InterpreterRequest {
  bool toInterpreter = false;
  bool hasCommand = false;
  std::string_view command;
  std::size_t programAt = 0;
};
InterpreterRequest interpreterRequest(std::string_view path, std::string_view tail);

}  // namespace launch

}  // namespace veltrane
