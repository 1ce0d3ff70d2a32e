// Where the printed report goes. There is no printer device by name on today's systems, so the
// environment variable VELTRANE_PRINTER says where: reading it is the printer's one setting.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

struct PrinterDestination {
  enum class Kind {
    kPath,     // a file (appended to) or a device or fifo (written as it is)
    kCommand,  // run by /bin/sh -c with the page on its standard input
  };
  Kind kind = Kind::kPath;
  std::string target = "veltrane.prn";  // in the current directory

  friend bool operator==(const PrinterDestination&, const PrinterDestination&) = default;
};

// From the value of VELTRANE_PRINTER: null or empty gives the default file, a leading '|' a
// command, anything else a path.
PrinterDestination parsePrinterDestination(const char* setting);
PrinterDestination printerDestinationFromEnvironment();

// Sends the page whole to the destination, so that a report is there complete or not at all.
// Returns why it was not delivered, in a few words, or nothing when it was. A command must
// start, read the whole page and exit with status 0.
std::optional<std::string> deliverPage(const PrinterDestination& destination,
                                       std::string_view page);

}  // namespace veltrane
