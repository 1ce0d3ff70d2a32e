// The program itself as a process on a pseudo-terminal: its resident memory over a hundred
// actions, and the time from exec to its first complete picture against `tput clear`.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/looping_terminal.h"
#include "console/console.h"
#include "console/cp437.h"
#include "furniture/sparkle.h"
#include "shell/menu.h"
#include "tests/support/pty_session.h"

namespace veltrane::bench {
namespace {

using Clock = std::chrono::steady_clock;
using test_support::Launch;
using test_support::PtySession;

constexpr std::string_view kMenuPrompt = " Please choose 1 to 6 above, or ENTER to quit";

Launch program() {
  Launch launch;
  launch.program = VELTRANE_PROGRAM;
  launch.directory = "/tmp";  // where a printed report would land; none is printed here
  return launch;
}

bool atMenu(const PtySession& session) {
  const test_support::Cursor cursor = session.cursor();
  return session.rowText(15).find(kMenuPrompt) != std::string::npos && cursor.row == 15 &&
         cursor.column == 61;
}

// Types the keys, waits until the text shows, types the last key, and waits for the menu
// to be back with nothing of the action's screen left on it.
bool act(PtySession& session, std::string_view keys, std::string_view shows,
         std::string_view last) {
  session.typeText(keys);
  if (!session.waitFor([&] { return session.contains(shows); })) return false;
  session.typeText(last);
  return session.waitFor([&] { return atMenu(session) && !session.contains(shows); });
}

bool pointsTest(PtySession& session) {
  return act(session, "1\r\r37\r2y2\r2y", "RESULTS OF POINTS TEST", "\r");
}
bool refusedQuit(PtySession& session) {
  return act(session, "\r", "DO YOU REALLY WANT TO QUIT", "n");
}
bool childLaunch(PtySession& session) {
  // Typed only once the companion shows, or the program would read it for itself.
  return act(session, "2", " Page 1 of ", "q");
}

long residentPages(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long size = 0;
  long resident = -1;
  statm >> size >> resident;
  return resident;
}

// A hundred actions of one kind: resident pages after the first and after the hundredth.
void residentMemory(benchmark::State& state, bool (*action)(PtySession&)) {
  for (auto _ : state) {
    PtySession session(program());
    if (!session.waitFor([&] { return atMenu(session); }) || !action(session)) {
      state.SkipWithError("the program did not come back to its menu");
      return;
    }
    const long first = residentPages(session.pid());
    for (int done = 1; done < 100; ++done) {
      if (!action(session)) {
        state.SkipWithError(("action " + std::to_string(done + 1) + " went astray").c_str());
        return;
      }
    }
    const long hundredth = residentPages(session.pid());
    state.counters["pages_after_1"] = static_cast<double>(first);
    state.counters["pages_after_100"] = static_cast<double>(hundredth);
    state.counters["growth_pages"] = static_cast<double>(hundredth - first);
    state.counters["page_bytes"] = static_cast<double>(sysconf(_SC_PAGESIZE));
    session.sendSignal(SIGTERM);
    session.waitForExit();
  }
}

void BM_ResidentMemoryPointsTests(benchmark::State& state) { residentMemory(state, pointsTest); }
BENCHMARK(BM_ResidentMemoryPointsTests)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ResidentMemoryRefusedQuits(benchmark::State& state) { residentMemory(state, refusedQuit); }
BENCHMARK(BM_ResidentMemoryRefusedQuits)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ResidentMemoryChildLaunches(benchmark::State& state) { residentMemory(state, childLaunch); }
BENCHMARK(BM_ResidentMemoryChildLaunches)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first picture: the menu over the opening sparkle, as the program draws it.
Screen firstPicture() {
  LoopingTerminal terminal("\r");
  Console console(terminal);
  openingSparkle(console);
  drawMainMenu(console);
  return console.screen();
}

// Every cell shows its glyph in its colours (a blank only its background), and the cursor
// waits at the prompt.
bool shows(const PtySession& session, const Screen& picture) {
  if (!atMenu(session)) return false;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const Cell& cell = picture.cell(row, column);
      const test_support::TerminalCell shown = session.cell(row, column);
      if (shown.glyph != cp437ToUnicode(cell.character)) return false;
      const std::uint8_t mask = cell.character == ' ' ? 0x70 : 0xFF;
      if ((session.attribute(row, column) & mask) != (cell.attribute & mask)) return false;
    }
  }
  return true;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Twenty runs of each, in turn, so that both see the same load.
void BM_StartUpAgainstTputClear(benchmark::State& state) {
  constexpr int kRuns = 20;
  const Screen picture = firstPicture();
  std::vector<double> programTimes;
  std::vector<double> tputTimes;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      Launch clear;
      clear.program = "/usr/bin/tput";
      clear.arguments = {"clear"};
      Clock::time_point start = Clock::now();
      {
        PtySession session(clear);
        if (!session.waitForExit()) {
          state.SkipWithError("tput clear did not end");
          return;
        }
        tputTimes.push_back(millisecondsSince(start));
      }
      start = Clock::now();
      PtySession session(program());
      if (!session.waitFor([&] { return shows(session, picture); })) {
        state.SkipWithError("the first picture did not come");
        return;
      }
      programTimes.push_back(millisecondsSince(start));
      session.sendSignal(SIGTERM);
      session.waitForExit();
    }
  }
  state.counters["runs"] = kRuns;
  state.counters["program_ms"] = median(programTimes);
  state.counters["tput_clear_ms"] = median(tputTimes);
  state.counters["ratio"] = median(programTimes) / median(tputTimes);
}
BENCHMARK(BM_StartUpAgainstTputClear)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace veltrane::bench
