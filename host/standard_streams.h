// Descriptors 0, 1 and 2 held open from the start of a program that runs on the real terminal.
#pragma once

namespace veltrane {

// Opens /dev/null on each of standard input, output and error that is closed (a program started
// with <&- or >&-), so that no descriptor the program opens later takes one of their places: a
// pipe of its own read as the keyboard, say. Call it before anything opens a descriptor. A
// closed standard input then reads as a stream at its end.
void keepStandardStreamsOpen();

}  // namespace veltrane
