// The program itself as a process on a pseudo-terminal: its resident memory over a hundred
// actions, and the time from exec to its first complete picture against `tput clear`.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/looping_terminal.h"
#include "bench/traffic_bound.h"
#include "companions/built_map.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/picture.h"
#include "furniture/sparkle.h"
#include "host/terminal/terminal_pictures.h"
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

// Every cell shows as the picture's cell looks: a glyph in its colours, a blank (and a steady
// block, a cell of its colour) in its background; and the cursor waits at the prompt.
bool shows(const PtySession& session, const Screen& picture) {
  static constexpr std::array<int, 8> kPalette = {0, 4, 2, 6, 1, 5, 3, 7};  // PC to ANSI
  if (!atMenu(session)) return false;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const SeenCell seen = seenCell(picture.cell(row, column));
      const test_support::TerminalCell shown = session.cell(row, column);
      if (seen.blank) {
        const int palette =
            kPalette[static_cast<std::size_t>(seen.background & 7)] + (seen.background & 8);
        if (shown.glyph != U' ' || shown.background != palette) return false;
        continue;
      }
      if (shown.glyph != cp437ToUnicode(seen.character) ||
          session.attribute(row, column) != picture.cell(row, column).attribute) {
        return false;
      }
    }
  }
  return true;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A start as a terminal sees it: from just before the program is started on a pseudo-terminal
// to the read that brought its first byte, and to the read that brought the last byte of what
// `shown` looks for (without one, of all it wrote before it ended). Every program is timed
// alike: what it writes is read as it comes and parsed only once the bytes it takes to show
// that (`bytes`, counted by bytesUntilShown) have come, so that the emulator's work on them,
// the harness's and not the program's, is left out of every figure, as much for a program that
// writes a whole screen as for one that writes eleven bytes. None when that did not come.
struct StartTimes {
  double firstByte = 0;
  double complete = 0;
};
using Shown = std::function<bool(const PtySession&)>;
std::optional<StartTimes> timeStart(const Launch& launch, const Shown& shown = {},
                                    std::size_t bytes = 0) {
  const Clock::time_point start = Clock::now();
  PtySession session(launch);
  session.holdOutput();
  std::optional<Clock::time_point> complete;
  if (!shown) {
    if (!session.waitForExit()) return std::nullopt;
    complete = session.lastArrival();
  } else {
    // Should the bytes differ from the counted ones, it is looked for again at each read.
    std::size_t looked = 0;
    while (!complete && session.waitFor([&] {
      return session.bytesReceived() > looked && session.bytesReceived() >= bytes;
    })) {
      looked = session.bytesReceived();
      complete = session.replayHeldOutput([&] { return shown(session); });
    }
    session.sendSignal(SIGTERM);
    session.waitForExit();
  }
  if (!complete || !session.firstArrival()) return std::nullopt;
  const auto since = [&](Clock::time_point then) {
    return std::chrono::duration<double, std::milli>(then - start).count();
  };
  return StartTimes{since(*session.firstArrival()), since(*complete)};
}

// How many bytes the program writes until `shown` holds, read a byte at a time; none when it
// does not come.
std::optional<std::size_t> bytesUntilShown(const Launch& launch, const Shown& shown) {
  PtySession session(launch);
  session.setReadSize(1);
  const bool came = session.waitFor([&] { return shown(session); });
  const std::size_t bytes = session.bytesReceived();
  session.sendSignal(SIGTERM);
  session.waitForExit();
  if (!came) return std::nullopt;
  return bytes;
}

// Fifty starts of each, in turn, so that all see the same load, each timed by timeStart: `tput
// clear` to its last byte; `dialog --msgbox` (Debian's dialog, where it is installed) to its box
// with the message and the button; the program to its first complete picture; and `cat` of the
// program's own bytes up to that picture, which is what those bytes alone cost.
void BM_StartUpAgainstDialogAndTputClear(benchmark::State& state) {
  constexpr int kRuns = 50;
  constexpr const char* kDialog = "/usr/bin/dialog";
  const bool withDialog = access(kDialog, X_OK) == 0;
  const Screen picture = firstPicture();
  std::vector<double> programTimes;
  std::vector<double> programFirstBytes;
  std::vector<double> tputTimes;
  std::vector<double> tputFirstBytes;
  std::vector<double> dialogTimes;
  std::vector<double> catTimes;
  const std::string bytesFile = "/tmp/veltrane-first-picture-" + std::to_string(getpid());
  {
    PtySession session(program());
    if (!session.waitFor([&] { return shows(session, picture); })) {
      state.SkipWithError("the first picture did not come");
      return;
    }
    std::ofstream(bytesFile, std::ios::binary) << session.recentOutput();
    session.sendSignal(SIGTERM);
    session.waitForExit();
  }
  const Shown showsPicture = [&](const PtySession& session) { return shows(session, picture); };
  const Shown showsBox = [](const PtySession& session) {
    return session.contains("Welcome to the points assessor") && session.contains("OK");
  };
  Launch box;
  box.program = kDialog;
  box.arguments = {"--msgbox", "Welcome to the points assessor", "6", "40"};
  const std::optional<std::size_t> pictureBytes = bytesUntilShown(program(), showsPicture);
  const std::optional<std::size_t> boxBytes =
      withDialog ? bytesUntilShown(box, showsBox) : std::optional<std::size_t>(0);
  if (!pictureBytes || !boxBytes) {
    state.SkipWithError("the first picture or dialog's box did not come");
    return;
  }
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      Launch clear;
      clear.program = "/usr/bin/tput";
      clear.arguments = {"clear"};
      const std::optional<StartTimes> cleared = timeStart(clear);
      if (!cleared) {
        state.SkipWithError("tput clear did not end");
        return;
      }
      tputTimes.push_back(cleared->complete);
      tputFirstBytes.push_back(cleared->firstByte);
      if (withDialog) {
        const std::optional<StartTimes> boxed = timeStart(box, showsBox, *boxBytes);
        if (!boxed) {
          state.SkipWithError("dialog's box did not come");
          return;
        }
        dialogTimes.push_back(boxed->complete);
      }
      const std::optional<StartTimes> started = timeStart(program(), showsPicture, *pictureBytes);
      if (!started) {
        state.SkipWithError("the first picture did not come");
        return;
      }
      programTimes.push_back(started->complete);
      programFirstBytes.push_back(started->firstByte);
      Launch cat;
      cat.program = "/bin/cat";
      cat.arguments = {bytesFile};
      const std::optional<StartTimes> catted = timeStart(cat, showsPicture, *pictureBytes);
      if (!catted) {
        state.SkipWithError("cat's picture did not come");
        return;
      }
      catTimes.push_back(catted->complete);
    }
  }
  std::remove(bytesFile.c_str());
  const double program = median(programTimes);
  const double tput = median(tputTimes);
  state.counters["runs"] = kRuns;
  state.counters["program_ms"] = program;
  state.counters["program_first_byte_ms"] = median(programFirstBytes);
  state.counters["tput_clear_ms"] = tput;
  state.counters["tput_clear_first_byte_ms"] = median(tputFirstBytes);
  state.counters["ratio_to_tput_clear"] = program / tput;
  state.counters["cat_of_its_bytes_ms"] = median(catTimes);
  state.counters["cat_to_tput_clear"] = median(catTimes) / tput;
  std::string label =
      program / tput <= 1.2 ? "goal met: <= 1.2 x tput clear" : "GOAL MISSED: > 1.2 x tput clear";
  if (withDialog) {
    const double dialog = median(dialogTimes);
    state.counters["dialog_msgbox_ms"] = dialog;
    state.counters["ratio_to_dialog"] = program / dialog;
    label += program / dialog <= 1.0 ? "; goal met: <= 1.0 x dialog --msgbox"
                                     : "; GOAL MISSED: > 1.0 x dialog --msgbox";
  } else {
    label += "; dialog is not installed (apt-get install dialog): that figure is skipped";
  }
  state.SetLabel(label);
}
BENCHMARK(BM_StartUpAgainstDialogAndTputClear)->Unit(benchmark::kMillisecond)->Iterations(1);

// Fifty starts of each companion in turn, each first in every other pair, each timed by
// timeStart from its start to its first complete picture: the information program to its first
// page with its status row, the map to its cells with the prompt (the terminal here answers as
// one without pictures, as libvterm does, so the cells are what it shows; they are painted
// before the terminal is asked anything). And to the first byte of each: all before it is the
// companions' one runner, so what one costs more than the other comes after it.
void BM_MapStartUpAgainstInformation(benchmark::State& state) {
  constexpr int kRuns = 50;
  const auto launch = [](const char* path) {
    Launch companion;
    companion.program = path;
    return companion;
  };
  const Launch information = launch(VELINF);
  const Launch map = launch(VELGEO);
  const Shown showsPage = [](const PtySession& s) {
    return s.rowText(0).find("Immigration Information") != std::string::npos &&
           s.rowText(24).starts_with(" Page 1 of");
  };
  const Shown showsMap = [](const PtySession& s) {
    return s.contains("Population: 3.3 million") &&
           s.rowText(24).ends_with("Press ENTER, ESC or Q to return to the menu");
  };
  const std::optional<std::size_t> pageBytes = bytesUntilShown(information, showsPage);
  const std::optional<std::size_t> mapBytes = bytesUntilShown(map, showsMap);
  if (!pageBytes || !mapBytes) {
    state.SkipWithError("a first picture did not come");
    return;
  }
  std::vector<double> mapTimes;
  std::vector<double> informationTimes;
  std::vector<double> mapFirstBytes;
  std::vector<double> informationFirstBytes;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      const bool mapFirst = run % 2 == 1;
      std::optional<StartTimes> mapped;
      if (mapFirst) mapped = timeStart(map, showsMap, *mapBytes);
      const std::optional<StartTimes> paged = timeStart(information, showsPage, *pageBytes);
      if (!mapFirst) mapped = timeStart(map, showsMap, *mapBytes);
      if (!paged || !mapped) {
        state.SkipWithError("a first picture did not come");
        return;
      }
      informationTimes.push_back(paged->complete);
      mapTimes.push_back(mapped->complete);
      informationFirstBytes.push_back(paged->firstByte);
      mapFirstBytes.push_back(mapped->firstByte);
    }
  }
  const double mapMedian = median(mapTimes);
  const double informationMedian = median(informationTimes);
  state.counters["runs"] = kRuns;
  state.counters["map_ms"] = mapMedian;
  state.counters["information_ms"] = informationMedian;
  state.counters["ratio"] = mapMedian / informationMedian;
  state.counters["map_first_byte_ms"] = median(mapFirstBytes);
  state.counters["information_first_byte_ms"] = median(informationFirstBytes);
  state.counters["map_bytes"] = static_cast<double>(*mapBytes);
  state.counters["information_bytes"] = static_cast<double>(*pageBytes);
  state.SetLabel(mapMedian <= informationMedian ? "goal met: <= 1.0 x the information program"
                                                : "GOAL MISSED: > 1.0 x the information program");
}
BENCHMARK(BM_MapStartUpAgainstInformation)->Unit(benchmark::kMillisecond)->Iterations(1);

// The map's picture as a sixel terminal gets it, for cells of three sizes (8x16 as the PC's,
// 10x20, 12x24), and as kitty gets it: its bytes, and the time to make them.
void BM_MapPictureBytes(benchmark::State& state) {
  const int cellWidth = static_cast<int>(state.range(0));
  const int cellHeight = static_cast<int>(state.range(1));
  const PictureProtocol protocol =
      cellWidth == 0 ? PictureProtocol::kKitty : PictureProtocol::kSixel;
  const Picture picture = built::mapPicture();
  std::size_t bytes = 0;
  PicturePlace place;
  for (auto _ : state) {
    place = placePicture(protocol, picture.width, picture.height, cellWidth == 0 ? 8 : cellWidth,
                         cellWidth == 0 ? 16 : cellHeight);
    std::string sent;
    if (protocol == PictureProtocol::kKitty) {
      sent = kittyImage(picture.png, place.columns, place.rows);
    } else {
      const std::vector<std::uint8_t> colours = pictureColours(picture);
      sent = sixelImage(scaleColours(colours, picture.width, picture.height, place.width,
                                     place.height, picture.cellWidth, picture.cellHeight),
                        place.width, place.height);
    }
    bytes = sent.size();
    benchmark::DoNotOptimize(sent.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["width"] = place.width;
  state.counters["height"] = place.height;
  state.SetLabel(protocol == PictureProtocol::kKitty ? "kitty: the PNG, scaled by the terminal"
                                                     : "sixel");
}
BENCHMARK(BM_MapPictureBytes)
    ->Args({8, 16})
    ->Args({10, 20})
    ->Args({12, 24})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veltrane::bench
