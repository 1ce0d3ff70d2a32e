// The real terminal's renderer on a pseudo-terminal of this process (xterm-256color, UTF-8):
// one changed Screen turned into terminal output, and the traffic of a whole session.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "assessment/scores.h"
#include "bench/looping_terminal.h"
#include "bench/pty_host.h"
#include "bench/session.h"
#include "bench/traffic_bound.h"
#include "console/console.h"
#include "furniture/sparkle.h"
#include "host/terminal/ansi_move.h"
#include "host/terminal/cell_painter.h"
#include "host/terminal/terminal_description.h"
#include "host/terminal/tty_terminal.h"
#include "shell/menu.h"
#include "shell/quit.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

namespace veltrane::bench {
namespace {

// xterm-256color's description in UTF-8, as the real terminal reads it; false, with the
// benchmark skipped and why, where this system's terminfo lacks it.
bool describeXterm(benchmark::State& state, TerminalDescription& description) {
  std::string error;
  if (describeTerminal("xterm-256color", true, description, error)) return true;
  state.SkipWithError(error.c_str());
  return false;
}

// Presents the frames in turn, over and over, each to a terminal that shows the one before.
void presentInTurn(benchmark::State& state, const std::vector<Screen>& frames) {
  PtyHost host;
  std::string error;
  std::unique_ptr<TtyTerminal> terminal = TtyTerminal::open(error);
  if (!terminal) {
    state.SkipWithError(error.c_str());
    return;
  }
  terminal->present(frames.back());
  const std::size_t before = host.received();
  std::size_t next = 0;
  for (auto _ : state) {
    terminal->present(frames[next]);
    next = (next + 1) % frames.size();
  }
  terminal.reset();
  host.finish();
  state.counters["bytes_per_present"] = benchmark::Counter(
      static_cast<double>(host.received() - before), benchmark::Counter::kAvgIterations);
}

Screen drawn(void (*draw)(Console&)) {
  LoopingTerminal terminal("\r");
  Console console(terminal);
  draw(console);
  return console.screen();
}

void BM_RendererOneCellChanged(benchmark::State& state) {
  Screen menu = drawn([](Console& console) {
    openingSparkle(console);
    drawMainMenu(console);
  });
  Screen echoed = menu;
  echoed.echo('7');  // the key echoed at the prompt
  presentInTurn(state, {menu, echoed});
}
BENCHMARK(BM_RendererOneCellChanged);

void BM_RendererMenuOverSparkle(benchmark::State& state) {
  const Screen sparkle = drawn(interludeSparkle);
  LoopingTerminal terminal("\r");
  Console console(terminal);
  interludeSparkle(console);
  drawMainMenu(console);
  presentInTurn(state, {sparkle, console.screen()});
}
BENCHMARK(BM_RendererMenuOverSparkle);

void BM_RendererWholeNewSparkle(benchmark::State& state) {
  LoopingTerminal terminal("\r");
  Console console(terminal);
  interludeSparkle(console);
  const Screen first = console.screen();
  interludeSparkle(console);  // the generator has moved on: another picture
  presentInTurn(state, {first, console.screen()});
}
BENCHMARK(BM_RendererWholeNewSparkle);

double threadCpuMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

void writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The menu over the opening sparkle, then the quit question over it, drawn on the console (whose
// terminal answers the question with n).
struct MenuAndQuit {
  Screen menu;
  Screen quit;
};
MenuAndQuit menuThenQuitQuestion(Console& console) {
  AssessmentScores scores;
  openingSparkle(console);
  drawMainMenu(console);
  MenuAndQuit screens{console.screen(), {}};
  askToQuit(console, scores);
  screens.quit = console.screen();
  return screens;
}

// A whole new picture: the quit question over the menu and the sparkle, and back, each painted
// by the real terminal's painter (xterm-256color's own terminfo strings) and written to the
// pseudo-terminal; against that, the CPU time of writing the same bytes once more. The ratio
// (painting and writing / writing alone) is the painter's cost in one figure; its goal is 3.
void BM_RendererWholeNewPictureAgainstItsBytes(benchmark::State& state) {
  PtyHost host;
  TerminalDescription description;
  if (!describeXterm(state, description)) return;
  CellPainter painter(description.painter, description.colours, description.glyphs);
  LoopingTerminal terminal("n");
  Console console(terminal);
  const auto [menu, quit] = menuThenQuitQuestion(console);
  const std::vector<Screen> frames = {quit, menu};
  std::string out;
  out.reserve(128 * 1024);
  painter.paint(menu, out);
  writeAll(out);
  double painting = 0;
  double writing = 0;
  std::size_t bytes = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    const double start = threadCpuMicroseconds();
    out.clear();
    painter.paint(frames[next], out);
    writeAll(out);
    const double painted = threadCpuMicroseconds();
    writeAll(out);
    writing += threadCpuMicroseconds() - painted;
    painting += painted - start;
    bytes += out.size();
    next = 1 - next;
  }
  host.finish();
  const double presents = static_cast<double>(state.iterations());
  state.counters["bytes_per_picture"] = static_cast<double>(bytes) / presents;
  state.counters["paint_and_write_us"] = painting / presents;
  state.counters["write_us"] = writing / presents;
  const double ratio = painting / writing;
  state.counters["ratio"] = ratio;
  state.SetLabel(ratio <= 3 ? "goal met: ratio <= 3" : "GOAL MISSED: ratio > 3");
}
BENCHMARK(BM_RendererWholeNewPictureAgainstItsBytes);

// The cursor moves of xterm-256color (cup, hpa, cuf), to every cell of the screen, written in
// each of the painter's ways: range(0) 0 for the direct writer of the ANSI form, 1 for the
// terminfo library's tiparm, which the painter leaves the moves of other forms to.
void BM_CursorMoves(benchmark::State& state) {
  TerminalDescription description;
  if (!describeXterm(state, description)) return;
  const CellPainter::Capabilities& c = description.painter;
  const std::array<const std::string*, 3> formats = {&c.cursorAddress, &c.columnAddress,
                                                     &c.cursorForward};
  std::array<AnsiMove, 3> direct;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    direct[i] = AnsiMove(*formats[i]);
    if (!direct[i].usable()) {
      state.SkipWithError("a move not of the ANSI form");
      return;
    }
  }
  const bool library = state.range(0) == 1;
  MoveBytes bytes;
  std::size_t length = 0;
  for (auto _ : state) {
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        for (std::size_t i = 0; i < formats.size(); ++i) {
          const int first = i == 0 ? row : column;
          if (library) {
            const char* expanded = tiparm(formats[i]->c_str(), first, column);
            bytes.length = std::strlen(expanded);
          } else {
            direct[i].write(first, column, bytes);
          }
          length += bytes.length;
          benchmark::DoNotOptimize(bytes);
        }
      }
    }
  }
  const double moves = static_cast<double>(state.iterations()) * kRows * kColumns * 3;
  state.counters["ns_per_move"] =
      benchmark::Counter(moves, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_move"] = static_cast<double>(length) / moves;
}
BENCHMARK(BM_CursorMoves)->Arg(0)->Arg(1);

// The traffic of a session against its visual minimum (bench/traffic_bound.h): at most 1.05
// times it is the goal for a whole scripted points test.
void sessionTraffic(benchmark::State& state, std::string_view keys, double goal) {
  SessionTraffic traffic;
  for (auto _ : state) traffic = measureSessionTraffic(keys);
  if (traffic.status != 0 || traffic.keysLeft != 0) {
    state.SkipWithError("the session went astray");
    return;
  }
  state.counters["frames"] = static_cast<double>(traffic.frames);
  state.counters["program_bytes"] = static_cast<double>(traffic.programBytes);
  state.counters["minimum_bytes"] = static_cast<double>(traffic.boundBytes);
  state.counters["ratio"] = traffic.ratio();
  const std::string goalText = std::to_string(goal).substr(0, 4);
  state.SetLabel(traffic.ratio() <= goal ? "goal met: ratio <= " + goalText
                                         : "GOAL MISSED: ratio > " + goalText);
}

// Start, menu, a whole points test, results, the menu again, quit.
void BM_SessionTraffic(benchmark::State& state) { sessionTraffic(state, kSessionKeys, 1.05); }
BENCHMARK(BM_SessionTraffic)->Unit(benchmark::kMillisecond)->Iterations(5);

// Mostly sparkle: four refused quit questions, then quit (no goal of its own; the interlude's
// is below).
void BM_SessionTrafficRefusedQuits(benchmark::State& state) {
  sessionTraffic(state, "\rn\rn\rn\rn\ry", 1.10);
}
BENCHMARK(BM_SessionTrafficRefusedQuits)->Unit(benchmark::kMillisecond)->Iterations(5);

// Single pictures, painted with xterm-256color's terminfo strings after the pictures that come
// before them in the program, against the visual minimum of the same pictures.
struct PictureGoal {
  std::vector<Screen> before;  // shown first, not counted
  Screen picture;
  double goal;  // ratio; or, where minimumIsBytes, the bytes themselves
  bool goalInBytes = false;
};

void pictureAgainstMinimum(benchmark::State& state, const PictureGoal& goal) {
  TerminalDescription description;
  if (!describeXterm(state, description)) return;
  std::size_t sent = 0;
  std::size_t minimum = 0;
  std::size_t colourBytes = 0;
  for (auto _ : state) {
    CellPainter painter(description.painter, description.colours, description.glyphs);
    TrafficBound bound;
    std::string out;
    for (const Screen& screen : goal.before) {
      painter.paint(screen, out);
      bound.addFrame(screen);
    }
    const std::size_t boundBefore = bound.bytes();
    out.clear();
    painter.paint(goal.picture, out);
    bound.addFrame(goal.picture);
    sent = out.size();
    minimum = bound.bytes() - boundBefore;
    colourBytes = 0;
    for (std::size_t at = out.find("\x1b["); at != std::string::npos;
         at = out.find("\x1b[", at + 1)) {
      const std::size_t end = out.find_first_not_of("0123456789;", at + 2);
      if (end != std::string::npos && out[end] == 'm') colourBytes += end + 1 - at;
    }
  }
  const double ratio = static_cast<double>(sent) / static_cast<double>(minimum);
  state.counters["program_bytes"] = static_cast<double>(sent);
  state.counters["minimum_bytes"] = static_cast<double>(minimum);
  state.counters["colour_bytes"] = static_cast<double>(colourBytes);
  state.counters["ratio"] = ratio;
  const bool met = goal.goalInBytes ? static_cast<double>(sent) <= goal.goal : ratio <= goal.goal;
  const std::string goalText = goal.goalInBytes
                                   ? "bytes <= " + std::to_string(static_cast<int>(goal.goal))
                                   : "ratio <= " + std::to_string(goal.goal).substr(0, 4);
  state.SetLabel((met ? "goal met: " : "GOAL MISSED: not ") + goalText);
}

Screen menuOver(void (*sparkle)(Console&)) {
  LoopingTerminal terminal("\r");
  Console console(terminal);
  sparkle(console);
  drawMainMenu(console);
  return console.screen();
}

// The first picture: the opening sparkle under the menu, on a terminal of unknown content.
void BM_MinimumOpeningSparkle(benchmark::State& state) {
  pictureAgainstMinimum(state, {{}, menuOver(openingSparkle), 1.05});
}
BENCHMARK(BM_MinimumOpeningSparkle);

// The menu, the quit question over it, and the interlude sparkle with the menu after the
// question was refused.
struct RefusedQuit {
  Screen menu;
  Screen quit;
  Screen interlude;
};

RefusedQuit refusedQuit() {
  LoopingTerminal terminal("n");
  Console console(terminal);
  const auto [menu, quit] = menuThenQuitQuestion(console);
  interludeSparkle(console);
  drawMainMenu(console);
  return {menu, quit, console.screen()};
}

// The interlude sparkle with the menu, after the quit question was refused.
void BM_MinimumInterludeWithTheMenu(benchmark::State& state) {
  const RefusedQuit screens = refusedQuit();
  pictureAgainstMinimum(state, {{screens.menu, screens.quit}, screens.interlude, 1.10});
}
BENCHMARK(BM_MinimumInterludeWithTheMenu);

// What the terminal has been sent so far, once nothing more has come for a while.
std::size_t settledBytes(const PtyHost& host) {
  std::size_t bytes = host.received();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (host.received() == bytes) return bytes;
    bytes = host.received();
  }
}

// Back from a companion: on the real terminal, taken back after a hand-over, the interlude
// sparkle with the menu, and whatever comes while the program then waits for a key (300 ms);
// against the same picture as the painter sends it after the refused quit question, an
// interlude. The goal is at most 1.1 times that.
void BM_ReturnFromACompanionAgainstAnInterlude(benchmark::State& state) {
  const auto [menu, quit, back] = refusedQuit();
  TerminalDescription description;
  if (!describeXterm(state, description)) return;
  CellPainter painter(description.painter, description.colours, description.glyphs);
  std::string out;
  painter.paint(menu, out);
  painter.paint(quit, out);
  out.clear();
  painter.paint(back, out);
  const std::size_t interlude = out.size();
  std::size_t returned = 0;
  for (auto _ : state) {
    PtyHost host;
    std::string error;
    std::unique_ptr<TtyTerminal> terminal = TtyTerminal::open(error);
    if (!terminal) {
      state.SkipWithError(error.c_str());
      return;
    }
    terminal->present(menu);
    terminal->handOver(menu);
    const std::size_t before = settledBytes(host);
    terminal->takeBack();
    std::thread typist([&host] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      host.type("\r");
    });
    terminal->readKey(back);
    typist.join();
    returned = settledBytes(host) - before;
    terminal.reset();
    host.finish();
  }
  const double ratio = static_cast<double>(returned) / static_cast<double>(interlude);
  state.counters["return_bytes"] = static_cast<double>(returned);
  state.counters["interlude_bytes"] = static_cast<double>(interlude);
  state.counters["ratio"] = ratio;
  state.SetLabel(ratio <= 1.1 ? "goal met: ratio <= 1.10" : "GOAL MISSED: ratio > 1.10");
}
BENCHMARK(BM_ReturnFromACompanionAgainstAnInterlude)->Unit(benchmark::kMillisecond)->Iterations(3);

// One cell: the key echoed at the menu's prompt.
void BM_MinimumOneCellChange(benchmark::State& state) {
  const Screen menu = menuOver(openingSparkle);
  Screen echoed = menu;
  echoed.echo('7');
  pictureAgainstMinimum(state, {{menu}, echoed, 1, true});
}
BENCHMARK(BM_MinimumOneCellChange);

}  // namespace
}  // namespace veltrane::bench
