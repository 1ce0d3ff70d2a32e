#include <cstddef>
#include <string>
#include <utility>

#include "assessment/points_assessment.h"
#include "assessment/printer.h"
#include "assessment/scores.h"
#include "console/console.h"
#include "console/memory_terminal.h"
#include "furniture/sparkle.h"
#include "fuzz/key_script.h"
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
  void suspend(const Screen& screen) override {
    check(screen);
    memory_.suspend(screen);
  }
  void resume() override { memory_.resume(); }

  int suspends() const { return memory_.suspends(); }
  int resumes() const { return memory_.resumes(); }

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

// The menu's actions with nothing outside the process: the report goes to a device that takes
// it or to one that is always full, and a child program ends at once.
MenuActions quietActions(const PrinterDestination& printer) {
  return {
      [printer](Console& console, AssessmentScores& scores) {
        runPointsTest(console, scores, printer);
      },
      [](Console& console, const char*, const char*) {
        return console.outside([] { return std::int16_t{0}; });
      },
  };
}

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
    runMainMenu(console, scores, quietActions(printer));
    console.present();
  } catch (const EndOfInput&) {
    // The script has ended: so does the run.
  } catch (const BrokenRule& broken) {
    return broken.what;
  }
  if (terminal.suspends() != terminal.resumes()) {
    return "the terminal was handed to " + std::to_string(terminal.suspends()) +
           " children and taken back " + std::to_string(terminal.resumes()) + " times";
  }
  return std::nullopt;
}

}  // namespace veltrane::fuzz
