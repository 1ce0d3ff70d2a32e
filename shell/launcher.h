// Starting a companion program through the command interpreter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" char** environ;

namespace veltrane {

class Console;

// Runs the program at path (the command interpreter) with the command tail, waits until it
// has ended and returns its result: -1 when it could not be started, otherwise the exit code
// in the low byte and how it ended in the high byte (0 normal end, 1 Ctrl-C, 2 other signal;
// a child ended by a signal has the signal's number in the low byte). The terminal is handed
// to the child and taken back around the call.
std::int16_t runChildProgram(Console& console, const char* path, const char* tail);

namespace launch {

inline constexpr std::size_t kMaxPath = 44;   // characters of the program path
inline constexpr std::size_t kMaxTail = 126;  // characters of a command tail
inline constexpr std::uint8_t kCarriageReturn = 13;

// The command tail as a child receives it: one length byte (the carriage return not
// counted), the characters, a carriage return.
using CommandTail = std::array<std::uint8_t, kMaxTail + 2>;

// What one launch is given, in the form the old system kept it.
struct LaunchStorage {
  std::array<char, kMaxPath + 1> path{};  // the program path and a terminating zero
  CommandTail tail{};
};

// False when the tail is longer than a command tail can hold; nothing is cut short then.
bool buildCommandTail(const char* tail, CommandTail& out);
// Copies the path and builds the tail; false when either does not fit.
bool fillLaunchStorage(const char* path, const char* tail, LaunchStorage& storage);
std::string_view tailText(const CommandTail& tail);

// Where the names of a launch lead on this system: the one place that maps them.
struct HostPaths {
  std::string interpreter;         // what "\command.com" runs
  std::string companionDirectory;  // first in the child's PATH; empty when none was found
};
// /bin/sh, and the companion directory found from this program's own executable.
HostPaths systemHostPaths();
// The directory that holds the companion programs for the executable at that path: its own
// directory when velinf.com is there (the build tree), else ../libexec/veltrane beside it.
std::string companionDirectoryFor(const std::string& executable);

// The interpreter and its arguments (the first is its name). "/c" and a command become
// "-c" and that command; any other tail starts the interpreter on its own, as the old one
// did. Empty when the path names no program this system knows.
std::optional<std::vector<std::string>> hostCommand(const LaunchStorage& storage,
                                                    const HostPaths& paths);
// The child's PATH: the companion directory, then every absolute entry of the given PATH
// (null when unset: the system's default path). Empty, "." and other relative entries go,
// so the current directory is never searched.
std::string childSearchPath(const char* path, const std::string& companionDirectory);
// A copy of the environment with PATH replaced by childSearchPath.
std::vector<std::string> childEnvironment(const char* const* environment,
                                          const std::string& companionDirectory);
// The result word for a status from waitpid.
std::int16_t childResult(int waitStatus);

// The interpreter's arguments for a launch, written into fixed storage: "-c" and the command
// after "/c", or none for any other tail. False when the path names no program this system
// knows.
struct HostArguments {
  std::array<char, kMaxTail + 1> command{};  // what follows "/c", zero-terminated
  bool withCommand = false;
};
bool hostArguments(const LaunchStorage& storage, HostArguments& out);

// Everything a launch needs that stays the same for the whole run, prepared once (the host
// paths and the child's copy of the environment), so that starting a child later takes no
// memory from the heap. One set of launch storage, reused by every call: calls must not
// overlap.
class ChildLauncher {
 public:
  explicit ChildLauncher(HostPaths paths, const char* const* environment = environ);
  ChildLauncher(const ChildLauncher&) = delete;
  ChildLauncher& operator=(const ChildLauncher&) = delete;

  std::int16_t run(Console& console, const char* path, const char* tail);

 private:
  HostPaths paths_;
  std::vector<std::string> environment_;
  std::vector<char*> environmentPointers_;
  LaunchStorage storage_;
  HostArguments arguments_;
  std::array<char, 3> switch_{'-', 'c', '\0'};  // posix_spawn takes its arguments as char*
};

// runChildProgram with the names mapped by paths (tests put stand-ins there).
std::int16_t runChildProgram(Console& console, const char* path, const char* tail,
                             const HostPaths& paths);

}  // namespace launch

}  // namespace veltrane
