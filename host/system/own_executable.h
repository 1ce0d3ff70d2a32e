// Where this program's own executable is, for finding the companion programs installed beside
// it.
#pragma once

#include <string>

namespace veltrane {

// The absolute path of the running program's executable, its links resolved, as the system
// tells it (/proc/self/exe on Linux, _NSGetExecutablePath on macOS, sysctl on FreeBSD); where it
// tells nothing (no /proc, another system, or a build on the portable paths), as
// executableFromArgument finds it from argv0 and PATH. Empty when neither finds it. Asked at the
// start, before the current directory changes.
std::string ownExecutable(const char* argv0);

// The executable that a shell started by the name argv0 with that search path (null: the
// system's default path): a name with a slash as it stands, from the current directory; a bare
// name in the first directory of the search path that holds an executable file of that name,
// an empty entry standing for the current directory, as in the shell. Absolute, its links
// resolved; empty when there is none.
std::string executableFromArgument(const char* argv0, const char* searchPath);

}  // namespace veltrane
