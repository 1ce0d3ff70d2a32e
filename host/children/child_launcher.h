// Starting the companion programs as processes: the menu's launch mapped to this system's
// command interpreter and companion directory, and run with the terminal handed to the child.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/host.h"
#include "host/children/child_process.h"
#include "shell/launcher.h"

namespace veltrane {

class Console;
class NativeTerminal;

namespace launch {

// Where the names of a launch lead on this system: the one place that maps them.
struct HostPaths {
  std::string interpreter;         // what "\command.com" runs
  std::string companionDirectory;  // where the companions are; empty when none was found
};
// /bin/sh, and the companion directory found from this program's own executable, which argv0
// (this program's argv[0], or null) tells where the system does not (ownExecutable).
HostPaths systemHostPaths(const char* argv0);
// The directory that holds the companion programs for the executable at that path: its own
// directory when velinf.com is there (the build tree), else ../libexec/veltrane beside it.
std::string companionDirectoryFor(const std::string& executable);

// The interpreter's argument list for one launch, built in storage prepared once for the host
// paths, so that building it takes no memory from the heap. One list, rebuilt by every build.
class HostArguments {
 public:
  explicit HostArguments(const HostPaths& paths);
  HostArguments(const HostArguments&) = delete;
  HostArguments& operator=(const HostArguments&) = delete;

  // The interpreter's name, then "-c" and the command after "/c", or nothing more for any
  // other tail (the interpreter then starts on its own). When the command's first word names
  // a program in the companion directory, the word becomes that program's absolute path,
  // quoted for the interpreter: the companion is found whatever its directory is called, and
  // no search of PATH (nor of the current directory) can lead elsewhere. A companion that is
  // the whole command is run with exec, so that it is the interpreter's process itself. False
  // when the path names no program this system knows, or the word names a companion program
  // that the companion directory does not hold, ready to run: failure() then says why.
  bool build(const LaunchStorage& storage);
  // Why the last build failed.
  const std::optional<StartFailure>& failure() const { return failure_; }
  // The companion that the last successful build put in the command by its path; empty when
  // none. It points into the storage built from.
  std::string_view companion() const { return companion_; }
  // The list from the last successful build, ending in a null pointer.
  char* const* get() const { return list_.data(); }
  const char* interpreter() const { return interpreter_.c_str(); }

 private:
  // When the word at that place of the command names a program in the companion directory,
  // writes before and the program's quoted path into the command storage there and returns
  // where the word ends; otherwise writes nothing and returns at, with a failure when the word
  // names a companion program.
  std::size_t resolveCompanion(std::string_view command, std::size_t at, std::string_view before);

  std::string interpreter_;
  std::string companionDirectory_;    // absolute, or empty when no companion is looked up
  std::string quotedDirectoryStart_;  // an opening quote and the directory, quoted, and "/"
  std::vector<char> command_;         // room for the longest command with the path put in
  std::vector<char> probe_;           // room for the directory, "/" and the longest name
  std::array<char, 3> switch_{'-', 'c', '\0'};
  std::array<char*, 4> list_{};
  std::optional<StartFailure> failure_;
  std::string_view companion_;
};

// The result word for a status from waitpid.
std::int16_t childResult(int waitStatus);

// Everything a launch needs that stays the same for the whole run, prepared once (the host
// paths, the interpreter's argument storage and the child's copy of the environment, its
// PATH without relative entries), so that starting a child later takes no memory from the
// heap. One set of launch storage, reused by every call: calls must not overlap.
class ChildLauncher {
 public:
  // With this program's own environment.
  explicit ChildLauncher(HostPaths paths);
  ChildLauncher(HostPaths paths, const char* const* environment);
  // With this program's own environment and systemHostPaths(argv0), both taken only by
  // prepare() (or at the first run): where they can wait until the program shows something.
  struct Later {
    const char* argv0;
  };
  explicit ChildLauncher(Later later) : argv0_(later.argv0) {}
  ChildLauncher(const ChildLauncher&) = delete;
  ChildLauncher& operator=(const ChildLauncher&) = delete;

  // Takes the paths and the environment and makes the storage for a launch, where not done yet,
  // so that a launch then takes no memory.
  void prepare();

  // Runs the program as runChildProgram does, waiting for it through waitThrough (the program's
  // real terminal, where every signal to the program wakes the wait), or plainly where it is
  // null (then the program's signals are not passed on).
  ChildOutcome run(Console& console, const char* path, const char* tail,
                   NativeTerminal* waitThrough = nullptr);

 private:
  struct Prepared {
    Prepared(HostPaths hostPaths, const char* const* environmentFrom)
        : paths(std::move(hostPaths)),
          environment(environmentFrom, paths.companionDirectory),
          arguments(paths) {}
    HostPaths paths;
    ChildEnvironment environment;
    LaunchStorage storage;
    HostArguments arguments;
  };
  const char* argv0_ = nullptr;
  std::optional<Prepared> prepared_;
};

// Runs the program at path (the command interpreter) with the command tail, the names mapped
// by paths (tests put stand-ins there), and returns as Host::runChildProgram does. The terminal
// is handed to the child and taken back around the call.
ChildOutcome runChildProgram(Console& console, const char* path, const char* tail,
                             const HostPaths& paths);

}  // namespace launch

}  // namespace veltrane
