// Descriptors 0, 1 and 2 held open from the start of a program that runs on the real terminal,
// what it writes to standard output, and the character set it writes in.
#pragma once

#include <string_view>

namespace veltrane {

// Opens /dev/null on each of standard input, output and error that is closed (a program started
// with <&- or >&-), so that no descriptor the program opens later takes one of their places: a
// pipe of its own read as the keyboard, say. Call it before anything opens a descriptor. A
// closed standard input then reads as a stream at its end.
void keepStandardStreamsOpen();

// Writes all of the bytes to standard output, taking up a write a signal broke off; stops
// quietly where output is gone (a hung-up terminal, a closed pipe).
void writeToStandardOutput(std::string_view bytes);

// Whether the locale's character set (LC_CTYPE) is UTF-8.
bool localeIsUtf8();

}  // namespace veltrane
