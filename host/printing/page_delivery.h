// Where the printed report goes. There is no printer device by name on today's systems, so the
// environment variable VELTRANE_PRINTER says where: reading it is the printer's one setting.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/host.h"
#include "host/terminal/native_terminal.h"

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

// How much of a command's error output is kept: more than the print panel can show. The rest is
// read and dropped as it comes, so that a command that writes without end takes no memory.
inline constexpr std::size_t kPrintMessageLimit = 1024;

// How long a destination may take none of the page before it counts as not responding: a
// printer out of paper, a serial line held by XOFF, a fifo whose reader stopped reading.
inline constexpr std::chrono::milliseconds kPrinterStallLimit{5000};

// The person's own options for the spooler, handed to lp with the page in UTF-8:
// VELTRANE_LP_OPTIONS="media=A4 page-left=72", each word given to lp as "-o word" (a lone -o
// before one is taken as lp takes it). They go after the program's own, and an option the
// person names is not given by the program.
inline constexpr const char* kLpOptionsVariable = "VELTRANE_LP_OPTIONS";

// The options of the setting (null: none), split at blanks; false, with the word, when a word
// is not of the form name=value.
bool lpOptionsFrom(const char* setting, std::vector<std::string>& options, std::string& bad);

// How the spooler is asked to print the report on a queue.
struct SpoolerJob {
  std::vector<std::string> options;  // each given to lp as -o, in this order
  bool plainStandIns = false;  // the rules as '-': the queue's encoding has no line characters
  friend bool operator==(const SpoolerJob&, const SpoolerJob&) = default;
};

// The margin a queue that sets text in type (into PDF or for a printer) is given on every side
// where the person set none, in points: 1.5 cm. Such queues often declare a margin of none or
// of a few points (a PDF printer), which leaves the report at the paper's edge.
inline constexpr int kTypesetMarginPoints = 43;

// The job for a queue, from what `lpoptions -l` lists of it (each line "Name/Label: choices",
// the default marked '*'; empty where nothing is known, a raw queue among them), what the
// person's settings and the queue's own set (`lpoptions -p QUEUE`: "name=value" words) and the
// person's own options. A queue whose text filter works in columns (a text-only printer) gets
// its side margins taken away where the report's lines would not fit between them, and the
// plain stand-ins where its encoding has no line characters; a queue that sets the text in type
// gets margins of 1.5 cm.
SpoolerJob planSpoolerJob(std::string_view listing, std::string_view set,
                          const std::vector<std::string>& personal);

// Sends the page whole to the destination, so that a report is there complete or not at all:
// a page that stops half-way is taken back from a file, and never goes in part into a fifo.
// A command (and the spooler's) must start, read the whole page and exit with status 0; its
// output is thrown away, the first line of its error output kept for the failure or the remark.
// While a file, device or fifo takes no more of the page for now (none of it for stallLimit:
// not responding), and while a print command has not ended, it waits through the terminal, so
// that a signal that asks the program to end ends it meanwhile (a print command still running
// is ended first); keys typed meanwhile are dropped, and so are those typed before what comes
// next is drawn, but Escape stops the wait: the page is then "stopped", a command ended, a file
// left as it was. The terminal is taken back after anything that may have written to it: a
// print command, a page sent to the terminal itself.
PrintOutcome deliverPage(const PrinterDestination& destination, const PrintedPage& page,
                         NativeTerminal& terminal,
                         std::chrono::milliseconds stallLimit = kPrinterStallLimit);

// The report's printer of the native host: the destination VELTRANE_PRINTER names, delivered
// through the program's terminal.
class SystemPrinter {
 public:
  SystemPrinter(NativeTerminal& terminal, PrinterDestination destination)
      : terminal_(terminal), destination_(std::move(destination)) {}
  PrintOutcome print(const PrintedPage& page) { return deliverPage(destination_, page, terminal_); }

 private:
  NativeTerminal& terminal_;
  PrinterDestination destination_;
};

}  // namespace veltrane
