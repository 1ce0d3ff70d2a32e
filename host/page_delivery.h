// Where the printed report goes. There is no printer device by name on today's systems, so the
// environment variable VELTRANE_PRINTER says where: reading it is the printer's one setting.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/host.h"
#include "console/terminal.h"

namespace veltrane {

struct PrinterDestination {
  enum class Kind {
    kDefaultFile,  // a file appended to, only ever a regular file, never reached through a
                   // symbolic link: nobody can plant a link or a fifo there to take the page
    kPath,         // a file (appended to) or a device or fifo (written as it is), links followed
    kCommand,      // run by /bin/sh -c with the page on its standard input
  };
  Kind kind = Kind::kDefaultFile;
  std::string target = "veltrane.prn";  // in the current directory

  friend bool operator==(const PrinterDestination&, const PrinterDestination&) = default;
};

// From the value of VELTRANE_PRINTER: null or empty gives the default file, a leading '|' a
// command, anything else a path (veltrane.prn too: a name the user gives is followed).
PrinterDestination parsePrinterDestination(const char* setting);
PrinterDestination printerDestinationFromEnvironment();

struct Delivery {
  std::optional<PrintFailure> failure;  // none when the page arrived whole
  // A command ran, or the page went to a terminal: what the terminal shows may no longer be
  // what the program drew.
  bool terminalTouched = false;
};

// How long a destination may take none of the page before it counts as not responding: a
// printer out of paper, a serial line held by XOFF, a fifo whose reader stopped reading.
inline constexpr std::chrono::milliseconds kPrinterStallLimit{5000};

// How a delivery waits while a file, device or fifo takes no more of the page for now, and while
// a print command has not ended yet.
struct PrinterWait {
  // Returns once fd is ready for the poll events, or the timeout (in milliseconds, -1 for none)
  // has passed, or sooner. Waiting through the program's terminal lets a signal that asks the
  // program to end end it meanwhile (a print command still running is ended first); empty, it
  // is a plain wait.
  std::function<void(int fd, short events, int timeoutMs)> untilReady;
  std::chrono::milliseconds stallLimit = kPrinterStallLimit;
};

// Sends the page whole to the destination, so that a report is there complete or not at all:
// a page that stops half-way is taken back from a file, and never goes in part into a fifo.
// A command must start, read the whole page and exit with status 0; its output is thrown away,
// its error output kept for the failure.
Delivery deliverPage(const PrinterDestination& destination, std::string_view page,
                     const PrinterWait& wait = {});

// The report's printer of the native host: the destination VELTRANE_PRINTER names, waited for
// through the terminal, which is taken back after anything that may have written to it (a
// print command, a page sent to the terminal itself).
class SystemPrinter {
 public:
  SystemPrinter(Terminal& terminal, PrinterDestination destination);
  std::optional<PrintFailure> print(std::string_view page);

 private:
  Terminal& terminal_;
  PrinterDestination destination_;
};

}  // namespace veltrane
