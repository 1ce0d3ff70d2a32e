// Where the printed report goes. There is no printer device by name on today's systems, so the
// environment variable VELTRANE_PRINTER says where: reading it is the printer's one setting.
#pragma once

#include <chrono>
#include <cstddef>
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
    kSpooler,      // the system's print spooler (lp, or lpr where there is no lp), the page in
                   // UTF-8: today's print queues take no code page 437
  };
  Kind kind = Kind::kDefaultFile;
  // The file, the device, the command line, or the spooler's queue (empty: its default queue).
  std::string target = "veltrane.prn";  // in the current directory

  friend bool operator==(const PrinterDestination&, const PrinterDestination&) = default;
};

// From the value of VELTRANE_PRINTER: null or empty gives the default file, a leading '|' a
// command, "lp" the spooler's default queue and "lp:QUEUE" a queue of its, anything else a path
// (veltrane.prn too: a name the user gives is followed; ./lp is a file named lp).
PrinterDestination parsePrinterDestination(const char* setting);
PrinterDestination printerDestinationFromEnvironment();

struct Delivery {
  std::optional<PrintFailure> failure;  // none when the page arrived whole
  // A command ran, or the page went to a terminal: what the terminal shows may no longer be
  // what the program drew.
  bool terminalTouched = false;
  // The first line of a command's error output when the page arrived all the same: a stage of a
  // pipeline may have failed without the last one noticing ("iconv: cannot convert").
  std::string remark{};
};

// How much of a command's error output is kept: more than the print panel can show. The rest is
// read and dropped as it comes, so that a command that writes without end takes no memory.
inline constexpr std::size_t kPrintMessageLimit = 1024;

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

  // Waits as untilReady says, or plainly where it is empty.
  void waitFor(int fd, short events, int timeoutMs) const;
};

// Sends the page whole to the destination, so that a report is there complete or not at all:
// a page that stops half-way is taken back from a file, and never goes in part into a fifo.
// A command (and the spooler's) must start, read the whole page and exit with status 0; its
// output is thrown away, the first line of its error output kept for the failure or the remark.
Delivery deliverPage(const PrinterDestination& destination, std::string_view page,
                     const PrinterWait& wait = {});

// The report's printer of the native host: the destination VELTRANE_PRINTER names, waited for
// through the terminal, which is taken back after anything that may have written to it (a
// print command, a page sent to the terminal itself).
class SystemPrinter {
 public:
  SystemPrinter(Terminal& terminal, PrinterDestination destination);
  PrintOutcome print(std::string_view page);

 private:
  Terminal& terminal_;
  PrinterDestination destination_;
};

}  // namespace veltrane
