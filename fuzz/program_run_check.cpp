#include <cstddef>
#include <string>
#include <utility>

#include "assessment/points_assessment.h"
#include "assessment/scores.h"
#include "console/console.h"
#include "console/memory_terminal.h"
#include "furniture/sparkle.h"
#include "fuzz/key_script.h"
#include "host/printing/page_delivery.h"
#include "host/terminal/tests/stand_in_native_terminal.h"
#include "shell/menu.h"

namespace veltrane::fuzz {

namespace {

constexpr std::uint8_t kBackgroundBits = 0x70;

// Thrown out of the run at the first broken rule, which later drawing could hide.
struct BrokenRule {
  std::string what;
};

// The memory terminal, with the screen checked at every present: every background black, the
// cursor on the screen.
class CheckedTerminal final : public Terminal {
 public:
  MemoryTerminal& keys() { return memory_; }

  void present(const Screen& screen) override {
    check(screen);
    memory_.present(screen);
  }
  int readKey(const Screen& screen) override {
    check(screen);
    return memory_.readKey(screen);
  }
  bool interactive() const override { return memory_.interactive(); }
  void handOver(const Screen& screen) override {
    check(screen);
    memory_.handOver(screen);
  }
  void takeBack() override { memory_.takeBack(); }
  void leave(const Screen& screen) override { memory_.leave(screen); }
  void giveBack() override { memory_.giveBack(); }
  void endBySignal(int signal) override { memory_.endBySignal(signal); }

  int handOvers() const { return memory_.handOvers(); }
  int takeBacks() const { return memory_.takeBacks(); }

 private:
  static void check(const Screen& screen) {
    if (Finding finding = checkCursor(screen)) throw BrokenRule{std::move(*finding)};
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        if ((screen.cell(row, column).attribute & kBackgroundBits) != 0) {
          throw BrokenRule{"the cell at (" + std::to_string(row) + ", " + std::to_string(column) +
                           ") has a coloured background"};
        }
      }
    }
  }

  MemoryTerminal memory_;
};

// A host with nothing outside the process: the report goes to a device that takes it or to
// one that is always full, and a child program ends at once.
class QuietHost final : public Host {
 public:
  QuietHost(CheckedTerminal& terminal, const PrinterDestination& printer)
      : terminal_(terminal), printer_(terminal_, printer) {}
  Terminal& terminal() override { return terminal_; }
  PrintOutcome printPage(const PrintedPage& page) override { return printer_.print(page); }
  ChildOutcome runChildProgram(Console& console, const char*, const char*) override {
    return {console.withTerminalHandedOver([] { return std::int16_t{0}; })};
  }

 private:
  test_support::StandInNativeTerminal terminal_;
  SystemPrinter printer_;
};

}  // namespace

Finding checkProgramRun(std::span<const std::uint8_t> input) {
  if (input.empty()) return std::nullopt;
  const PrinterDestination printer{PrinterDestination::Kind::kPath,
                                   (input[0] & 1) != 0 ? "/dev/full" : "/dev/null"};
  CheckedTerminal terminal;
  typeKeyScript(terminal.keys(), input.subspan(1));
  Console console(terminal);
  AssessmentScores scores;
  try {
    openingSparkle(console);
    QuietHost host(terminal, printer);
    runMainMenu(console, scores, host);
    console.present();
  } catch (const EndOfInput&) {
    // The script has ended: so does the run.
  } catch (const BrokenRule& broken) {
    return broken.what;
  }
  if (terminal.handOvers() != terminal.takeBacks()) {
    return "the terminal was handed to " + std::to_string(terminal.handOvers()) +
           " children and taken back " + std::to_string(terminal.takeBacks()) + " times";
  }
  return std::nullopt;
}

}  // namespace veltrane::fuzz
