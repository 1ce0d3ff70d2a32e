/*
 * Finds the running program's executable, first by asking the system and, when that gives nothing,
 * by repeating the shell's search with argv[0] and PATH. Both ways yield an absolute path or an
 * empty string, which is the only sign of failure.
 */
#include "host/system/own_executable.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#if !defined(VELTRANE_PORTABLE)
#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <cstdint>
#elif defined(__FreeBSD__) || defined(__DragonFly__)
#include <sys/sysctl.h>
#include <sys/types.h>
#endif
#endif

namespace veltrane {

namespace {

// The absolute path of an existing file, every link and "." or ".." on its way resolved; empty
// when there is none.
std::string resolved(const char* path) {
  // Given no buffer, realpath allocates one of the needed size, which is freed here once copied.
  char* full = ::realpath(path, nullptr);
  if (full == nullptr) return {};
  std::string result(full);
  ::free(full);
  return result;
}

// The check for a regular file matters because directories usually pass the X_OK test too. Links
// are followed, so a link to a program counts.
bool isExecutableFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string systemDefaultPath() {
  // The size includes the terminating null: "/bin:/usr/bin" is reported as 14, and the resize
  // below cuts the string back to 13.
  const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/bin:/usr/bin";
  std::string path(size, '\0');
  ::confstr(_CS_PATH, path.data(), size);
  path.resize(size - 1);
  return path;
}

// What the system says of the running executable; empty where it says nothing.
std::string fromTheSystem() {
#if defined(VELTRANE_PORTABLE)
  return {};
#elif defined(__APPLE__)
  std::uint32_t size = 0;
  // This first call fails on purpose: with no room given, it stores the size needed.
  _NSGetExecutablePath(nullptr, &size);
  std::string path(size, '\0');
  if (_NSGetExecutablePath(path.data(), &size) != 0) return {};
  return resolved(path.c_str());
#elif defined(__FreeBSD__) || defined(__DragonFly__)
  // The -1 stands for the calling process.
  int name[] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
  char path[PATH_MAX];
  std::size_t size = sizeof path;
  if (::sysctl(name, 4, path, &size, nullptr, 0) != 0 || size == 0) return {};
  return resolved(path);
#elif defined(__linux__)
  char path[PATH_MAX];
  // The call does not terminate what it writes, so one byte is kept back for the null.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  path[length] = '\0';
  return path[0] == '/' ? std::string(path) : std::string();
#else
  return {};
#endif
}

}  // namespace

std::string executableFromArgument(const char* argv0, const char* searchPath) {
  if (argv0 == nullptr || *argv0 == '\0') return {};
  const std::string_view name = argv0;
  if (name.find('/') != std::string_view::npos) {
    return isExecutableFile(argv0) ? resolved(argv0) : std::string();
  }
  // Null and empty differ: null takes the system's default, while an empty string is one empty
  // entry, the current directory.
  const std::string path = searchPath == nullptr ? systemDefaultPath() : searchPath;
  std::string_view entries = path;
  for (;;) {
    // Without another colon, find returns npos, and the minimum makes the rest the last entry.
    // With "/a:" the first round ends at 2 and removes 3 characters; the second sees an empty
    // entry, tries the current directory and stops, as end equals the size 0.
    const std::size_t end = std::min(entries.find(':'), entries.size());
    const std::string_view directory = entries.substr(0, end);
    std::string candidate = directory.empty() ? std::string(".") : std::string(directory);
    candidate += '/';
    candidate += name;
    if (isExecutableFile(candidate)) return resolved(candidate.c_str());
    if (end == entries.size()) return {};
    entries.remove_prefix(end + 1);
  }
}

std::string ownExecutable(const char* argv0) {
  std::string path = fromTheSystem();
  if (path.empty()) path = executableFromArgument(argv0, ::getenv("PATH"));
  return path;
}

}  // namespace veltrane
