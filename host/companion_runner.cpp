#include "host/companion_runner.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "companions/programs.h"
#include "console/console.h"
#include "host/terminal/line_terminal.h"
#include "host/terminal/open_terminal.h"
#include "host/terminal/standard_streams.h"

namespace veltrane {

int runCompanion(const CompanionProgram& program) {
  const std::string name(program.name);
  // Only the character set of the locale matters (UTF-8 or not).
  takeLocaleCharacterSet();
  std::optional<TerminalDescription> described;  // read once, for both choices
  const bool lineMode = chooseLineMode(described);
  const auto terminal = openChosenTerminalOrSay(lineMode, std::move(described));
  if (!terminal) return 1;
  Console console(*terminal);
  // Keys typed ahead as a companion ends are the menu's: they stay for it. The terminal is
  // given back for good, and the companion only ends: a stop typed now is not for it.
  const auto giveBackForGood = [&terminal] {
    TerminalSignals::holdStops();
    terminal->restore(NativeTerminal::TypedAhead::kLeave);
  };
  try {
    program.screen(console);
  } catch (const EndOfInput&) {
    giveBackForGood();
    std::fprintf(stderr, "%s: end of input\n", name.c_str());
    return 1;
  } catch (const Interrupted& interrupted) {
    giveBackForGood();
    TerminalSignals::endBySignal(interrupted.signal);
  } catch (const std::exception& failure) {
    giveBackForGood();
    std::fprintf(stderr, "%s: %s\n", name.c_str(), failure.what());
    return 1;
  }
  giveBackForGood();
  return 0;
}

}  // namespace veltrane
