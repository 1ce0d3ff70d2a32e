/*
 * Plays a script of keys through the main menu on a pseudo-terminal and sets the bytes sent
 * against a bound computed from the recorded frames. The host is opened before the terminal and
 * outlives it, so both ends of the session are counted.
 */
#include "bench/session.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "assessment/scores.h"
#include "bench/pty_host.h"
#include "bench/recording_terminal.h"
#include "bench/traffic_bound.h"
#include "console/console.h"
#include "furniture/sparkle.h"
#include "host/native_host.h"
#include "shell/menu.h"

namespace veltrane::bench {

SessionTraffic measureSessionTraffic(std::string_view keys) {
  SessionTraffic traffic;
  TrafficBound bound;
  PtyHost host;
  {
    launch::ChildLauncher launcher(launch::systemHostPaths(nullptr));
    std::string error;
    std::unique_ptr<TtyTerminal> terminal = TtyTerminal::open(error);
    if (!terminal) throw std::runtime_error(error);
    std::size_t typed = 0;
    // Called once per key read: with a script of 5 keys, a session that reads 3 leaves keysLeft at
    // 2, and a sixth read ends in EndOfInput with status still -1.
    RecordingTerminal recorder(*terminal, [&](std::size_t key) {
      if (key >= keys.size()) return false;
      host.type(keys.substr(key, 1));
      typed = key + 1;
      return true;
    });
    NativeHost native(*terminal, printerDestinationFromEnvironment(), launcher, &recorder);
    Console console(recorder);
    AssessmentScores scores;
    try {
      openingSparkle(console);
      traffic.status = runMainMenu(console, scores, native);
      terminal->leave(console.screen());
    } catch (const EndOfInput&) {
    }
    for (const Screen& frame : recorder.frames()) bound.addFrame(frame);
    if (traffic.status == 0) bound.addLeftRows(console.screen());
    traffic.frames = recorder.frames().size();
    traffic.keysLeft = keys.size() - typed;
  }
  // The total is final only once finish has joined the reader.
  host.finish();
  traffic.programBytes = host.received();
  traffic.boundBytes = bound.bytes();
  return traffic;
}

}  // namespace veltrane::bench
