/*
 * Fills closed standard descriptors, writes whole buffers to standard output and turns a failed
 * write's errno into an exception, and works out whether the locale is UTF-8. The locale's name
 * decides first; the C library's loaded locale is asked only where the name is silent, so
 * takeLocaleCharacterSet has to run before localeIsUtf8.
 */
#include "host/terminal/standard_streams.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "console/terminal.h"

namespace veltrane {

void keepStandardStreamsOpen() {
  // Ascending order matters: by the time a descriptor is tried, the lower ones are taken, so open
  // returns exactly that number.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one.
    const int opened = open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

int writeToStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    // Nothing written for a non-empty buffer would repeat for ever, so it counts as an error.
    if (written == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

OutputLost::OutputLost(int error)
    : std::runtime_error(std::string("cannot write to standard output: ") + std::strerror(error)),
      error_(error) {}

void throwIfOutputLost(int error) {
  if (error == 0) return;
  if (error == EPIPE) throw Interrupted{SIGPIPE};
  throw OutputLost(error);
}

namespace {

// The name the C library takes for LC_CTYPE from the environment.
std::string_view localeName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset: LC_ALL="" falls through to LC_CTYPE.
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// Whether a character set's name is UTF-8's: "UTF-8", "utf8", "Utf-8", letters and digits
// alike, whatever the case and the punctuation.
bool namesUtf8(std::string_view codeset) {
  std::string letters;
  for (const char c : codeset) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      letters += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return letters == "utf8";
}

}  // namespace

std::optional<bool> namedUtf8(std::string_view localeName) {
  if (localeName == "C" || localeName == "POSIX") return false;
  const std::size_t dot = localeName.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view codeset = localeName.substr(dot + 1);
  // "ISO-8859-1@euro" becomes "ISO-8859-1"; without an '@', find gives npos and the whole rest is
  // kept.
  codeset = codeset.substr(0, codeset.find('@'));
  if (codeset.empty()) return std::nullopt;
  return namesUtf8(codeset);
}

void takeLocaleCharacterSet() {
  // This tests whether the name says a character set, not which: a name that says "not UTF-8"
  // skips the loading too.
  if (!namedUtf8(localeName())) std::setlocale(LC_CTYPE, "");
}

bool localeIsUtf8() {
  if (const std::optional<bool> named = namedUtf8(localeName())) return *named;
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && namesUtf8(codeset);
}

}  // namespace veltrane
