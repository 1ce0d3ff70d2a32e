#include "bench/session.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "assessment/scores.h"
#include "bench/pty_host.h"
#include "bench/recording_terminal.h"
#include "bench/traffic_bound.h"
#include "console/console.h"
#include "console/curses_terminal.h"
#include "furniture/sparkle.h"
#include "shell/menu.h"

namespace veltrane::bench {

SessionTraffic measureSessionTraffic(std::string_view keys) {
  SessionTraffic traffic;
  TrafficBound bound;
  PtyHost host;
  {
    std::string error;
    std::unique_ptr<CursesTerminal> terminal = CursesTerminal::open(error);
    if (!terminal) throw std::runtime_error(error);
    std::size_t typed = 0;
    RecordingTerminal recorder(*terminal, [&](std::size_t key) {
      if (key >= keys.size()) return false;
      host.type(keys.substr(key, 1));
      typed = key + 1;
      return true;
    });
    Console console(recorder);
    AssessmentScores scores;
    try {
      openingSparkle(console);
      traffic.status = runMainMenu(console, scores);
      terminal->closeLeaving(console.screen());
    } catch (const EndOfInput&) {
    }
    for (const Screen& frame : recorder.frames()) bound.addFrame(frame);
    if (traffic.status == 0) bound.addLeftRows(console.screen());
    traffic.frames = recorder.frames().size();
    traffic.keysLeft = keys.size() - typed;
  }
  host.finish();
  traffic.programBytes = host.received();
  traffic.boundBytes = bound.bytes();
  return traffic;
}

}  // namespace veltrane::bench
