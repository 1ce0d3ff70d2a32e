// Descriptors 0, 1 and 2 held open from the start of a program that runs on the real terminal,
// what it writes to standard output, and the character set it writes in.
#pragma once

#include <optional>
#include <stdexcept>
#include <string_view>

namespace veltrane {

// Opens /dev/null on each of standard input, output and error that is closed (a program started
// with <&- or >&-), so that no descriptor the program opens later takes one of their places: a
// pipe of its own read as the keyboard, say. Call it before anything opens a descriptor. A
// closed standard input then reads as a stream at its end; a closed standard output is opened
// for reading only, so that what is written to it fails as it would have (EBADF) and is not
// lost without a word.
void keepStandardStreamsOpen();

// Writes all of the bytes to standard output, taking up a write a signal broke off. Returns 0,
// or the error that stopped it (a full disk, a closed stream, a reader gone, a hung-up
// terminal).
int writeToStandardOutput(std::string_view bytes);

// A write to standard output failed, for another reason than a reader gone (which ends the
// program as SIGPIPE does): thrown at the program's next wait, which then ends with this one
// line on standard error and status 1.
class OutputLost : public std::runtime_error {
 public:
  explicit OutputLost(int error);
  int error() const { return error_; }

 private:
  int error_;
};

// Where a write to standard output failed: a reader gone ends the program as SIGPIPE does
// (Interrupted), anything else throws OutputLost. Nothing for 0.
void throwIfOutputLost(int error);

// Whether the locale's character set is UTF-8: the locale's name as the C library picks it for
// LC_CTYPE (LC_ALL, else LC_CTYPE, else LANG) where the name says its character set
// ("en_NZ.UTF-8", "C.utf8", "de_DE.ISO-8859-1@euro"), else that of the locale loaded by
// takeLocaleCharacterSet. A name is taken at its word even where that locale is not installed
// here: it says what the person's terminal shows.
bool localeIsUtf8();

// Loads the locale's character set (LC_CTYPE) where its name does not say it, as an alias or a
// bare "en_NZ" may stand for any; where the name says it, nothing needs loading. Call it once,
// before localeIsUtf8.
void takeLocaleCharacterSet();

// The character set a locale's name says: UTF-8 or not; none where the name says none. "C" and
// "POSIX" are ASCII.
std::optional<bool> namedUtf8(std::string_view localeName);

}  // namespace veltrane
