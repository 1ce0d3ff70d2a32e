#include "host/native_host.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>

#include "host/terminal/line_terminal.h"
#include "host/terminal/standard_streams.h"
#include "shell/entry.h"

namespace veltrane {

namespace {

// The most memory the program takes beyond what it holds at its start, with room to spare:
// the terminal's description as the terminfo library reads it, the painter's output, the
// host's storage and a child's start. It is made sure of before anything else, so that no
// step fails half-way for want of memory, where the terminfo library would end the program with
// a message of its own and the C++ library could not even report the failure.
constexpr std::size_t kMemoryToRunIn = 1024 * 1024;

bool haveMemoryToRunIn() {
  void* block = std::malloc(kMemoryToRunIn);
  if (block == nullptr) return false;
  std::free(block);
  return true;
}

}  // namespace

NativeHost::NativeHost(NativeTerminal& terminal, PrinterDestination printer,
                       launch::ChildLauncher& launcher, Terminal* drawOn)
    : terminal_(terminal),
      drawOn_(drawOn),
      printer_(terminal, std::move(printer)),
      launcher_(launcher) {}

int runNativeProgram(const char* argv0) {
  if (!haveMemoryToRunIn()) return sayNotEnoughMemory();
  try {
    // Chosen before the launcher copies the environment, which tells the companions.
    std::optional<TerminalDescription> described;  // read once, for both choices
    const bool lineMode = chooseLineMode(described);
    const auto launcher =
        std::make_unique<launch::ChildLauncher>(launch::ChildLauncher::Later{argv0});
    PrinterDestination printer = printerDestinationFromEnvironment();
    const std::unique_ptr<NativeTerminal> terminal =
        openChosenTerminalOrSay(lineMode, std::move(described));
    if (!terminal) return 1;
    // What a child's start needs (where the companions are, the environment they get) is
    // prepared once the first picture is out, which does not wait for it; a launch later takes
    // no memory. Should memory run short for it, the terminal is given back first.
    terminal->afterFirstPicture([&launcher] { launcher->prepare(); });
    NativeHost host(*terminal, std::move(printer), *launcher);
    try {
      return runProgram(host);
    } catch (const OutputLost& lost) {
      terminal->restore();
      std::fprintf(stderr, "veltrane: %s\n", lost.what());
      return 1;
    }
  } catch (const std::bad_alloc&) {
    return sayNotEnoughMemory();
  }
}

}  // namespace veltrane
