// What the program needs of the system it runs on, in one interface: a terminal to draw on and
// read keys from, somewhere to print the report, and a way to start the companion programs.
// The native host (host/) and the browser edition (web/) each implement it once; the program's
// entry is handed one and passes it down, so that no screen knows which system it is on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

class Console;
class Terminal;

// Why a printed page did not arrive.
struct PrintFailure {
  std::string reason;  // a few words: "cannot write veltrane.prn", "command failed"
  // What the system or the command said, where it said something: "File too large", the
  // first line of a command's error output, or else how it ended ("exit status 1"). Raw
  // bytes: it may hold anything.
  std::string cause{};

  friend bool operator==(const PrintFailure&, const PrintFailure&) = default;
};

// What came of a printed page.
struct PrintOutcome {
  std::optional<PrintFailure> failure;  // none when the page arrived whole
  // What a print command said on its error output although the page arrived: a stage of a
  // pipeline may have failed without the last one noticing. Raw bytes, like a failure's cause.
  std::string remark{};
  // Where the page went, in a few words for the line that says so: a file's path, a device,
  // the command, a print queue with the spooler's request id. Empty where the host has nothing
  // to tell (the page shows the report itself).
  std::string where{};
  // The page waits in a stopped print queue: taken, not printed yet.
  bool held = false;

  friend bool operator==(const PrintOutcome&, const PrintOutcome&) = default;
};

// Why a program that the menu names could not be started.
struct StartFailure {
  std::string program;  // which: "velinf.com"
  std::string reason;   // what stood in its way, in a few words: "not found in /opt/veltrane"

  friend bool operator==(const StartFailure&, const StartFailure&) = default;
};

// What came of running a program: its result word, the exit code in the low byte and how it
// ended in the high byte (0 normal end, 1 Ctrl-C, 2 other signal), or -1 when it could not be
// started, with why where the host can tell.
struct ChildOutcome {
  std::int16_t result = -1;
  std::optional<StartFailure> failure{};

  friend bool operator==(const ChildOutcome&, const ChildOutcome&) = default;
};

// The stages of the program's flow that a host may show or act on beside the screen: the main
// menu, a points test from its first question on (answers there would be lost by leaving), and
// the results screen.
enum class ProgramStage { kMenu, kPointsTest, kResults };

// A printed page in both forms a printer may take it: the bytes as a PC printer took them (code
// page 437, lines ended by carriage return and line feed, one form feed at the end), and the same
// page in UTF-8, each byte as the glyph it shows and the controls as they are, for a print queue
// of today and for a page in a browser, which read text so.
struct PrintedPage {
  std::string_view bytes;
  std::string_view text;
};

class Host {
 public:
  virtual ~Host() = default;

  // The terminal the program's console draws on, and that the program leaves by at its end.
  virtual Terminal& terminal() = 0;

  // Sends the page whole to where this host prints, in the form it takes, so that a report is
  // there complete or not at all. No failure when it arrived. A signal that asks the program to
  // end still ends it meanwhile, as at a key.
  virtual PrintOutcome printPage(const PrintedPage& page) = 0;

  // Runs the program that the menu names by path (the command interpreter) and command tail,
  // waits until it has ended and returns what came of it.
  virtual ChildOutcome runChildProgram(Console& console, const char* path, const char* tail) = 0;

  // The program has come to a stage of its flow, told each time it comes there (so more than
  // once in a row: the menu after the quit question), before the stage's screen is drawn. The
  // program's flow says so, not its screen's text. A host that has no use for it does nothing.
  virtual void stageReached(ProgramStage) {}
};

}  // namespace veltrane
