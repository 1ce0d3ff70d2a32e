// Heap allocations of the program's own code paths after start-up: the menu with a run of the
// points test, a refused quit question and a child program launch, each counted from the
// menu's key read to the next (the action, the interlude sparkle and the menu drawn again).
// Every call of the global operator new and of malloc counts (allocation_counter.cpp).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "assessment/scores.h"
#include "bench/allocation_counter.h"
#include "bench/pty_host.h"
#include "console/console.h"
#include "console/host.h"
#include "console/memory_terminal.h"
#include "furniture/sparkle.h"
#include "host/children/child_launcher.h"
#include "host/terminal/tty_terminal.h"
#include "shell/menu.h"

namespace veltrane::bench {
namespace {

// The actions, each from its key at the menu; each comes twice, to tell a first-time cost
// from a steady one.
constexpr std::string_view kPointsTest = "1\r\r37\r2y2\r2y\r";
constexpr std::string_view kRefusedQuit = "\rn";
constexpr std::string_view kChildLaunch = "2";
constexpr std::string_view kQuit = "\ry";

struct Action {
  const char* name;
  std::string_view keys;
};
constexpr std::array<Action, 6> kActions = {{
    {"points_test_first", kPointsTest},
    {"points_test_again", kPointsTest},
    {"refused_quit_first", kRefusedQuit},
    {"refused_quit_again", kRefusedQuit},
    {"child_launch_first", kChildLaunch},
    {"child_launch_again", kChildLaunch},
}};

// Notes the allocation count at every key read, in storage of its own, then hands the key
// read to the terminal behind it; keys come from the script, typed when they are read.
class CountingTerminal final : public Terminal {
 public:
  CountingTerminal(Terminal& inner, std::string_view script, PtyHost* host)
      : inner_(inner), script_(script), host_(host) {}

  void present(const Screen& screen) override { inner_.present(screen); }
  int readKey(const Screen& screen) override {
    inner_.present(screen);
    if (reads_ < marks_.size()) marks_[reads_] = allocationCount();
    const std::size_t at = reads_++;
    if (at >= script_.size()) return key::kEndOfInput;
    if (host_ == nullptr) return static_cast<unsigned char>(script_[at]);
    host_->type(script_.substr(at, 1));
    return inner_.readKey(screen);
  }
  bool interactive() const override { return inner_.interactive(); }
  // The hand-over of the terminal around a child, counted apart from the rest of a launch.
  void handOver(const Screen& screen) override {
    const std::uint64_t before = allocationCount();
    inner_.handOver(screen);
    handOver_ += allocationCount() - before;
  }
  void takeBack() override {
    const std::uint64_t before = allocationCount();
    inner_.takeBack();
    handOver_ += allocationCount() - before;
  }
  void leave(const Screen& screen) override { inner_.leave(screen); }
  void giveBack() override { inner_.giveBack(); }
  void endBySignal(int signal) override { inner_.endBySignal(signal); }

  std::uint64_t markAt(std::size_t read) const { return marks_[read]; }
  std::uint64_t handOver() const { return handOver_; }

 private:
  Terminal& inner_;
  std::string_view script_;
  PtyHost* host_;
  std::array<std::uint64_t, 256> marks_{};
  std::size_t reads_ = 0;
  std::uint64_t handOver_ = 0;
};

// The launcher of the native host over any terminal; the report is not printed.
class LauncherHost final : public Host {
 public:
  LauncherHost(Terminal& terminal, launch::ChildLauncher& launcher)
      : terminal_(terminal), launcher_(launcher) {}
  Terminal& terminal() override { return terminal_; }
  PrintOutcome printPage(const PrintedPage&) override { return {}; }
  ChildOutcome runChildProgram(Console& console, const char* path, const char* tail) override {
    return launcher_.run(console, path, tail);
  }

 private:
  Terminal& terminal_;
  launch::ChildLauncher& launcher_;
};

std::string wholeScript() {
  std::string script;
  for (const Action& action : kActions) script += action.keys;
  return script += kQuit;
}

// Runs the menu over the script and reports the allocations of each action as counters. A
// child is /bin/true in place of the command interpreter, so no companion takes the terminal.
void countActions(benchmark::State& state, Terminal& terminal, PtyHost* host) {
  const std::string script = wholeScript();
  launch::ChildLauncher standIn(launch::HostPaths{"/bin/true", ""});
  for (auto _ : state) {
    CountingTerminal counting(terminal, script, host);
    LauncherHost launching(counting, standIn);
    Console console(counting);
    AssessmentScores scores;
    const std::uint64_t start = allocationCount();
    openingSparkle(console);
    runMainMenu(console, scores, launching);
    state.counters["start_up"] = static_cast<double>(counting.markAt(0) - start);
    std::size_t read = 0;
    std::uint64_t steady = 0;
    for (const Action& action : kActions) {
      const std::uint64_t count =
          counting.markAt(read + action.keys.size()) - counting.markAt(read);
      state.counters[action.name] = static_cast<double>(count);
      steady += count;
      read += action.keys.size();
    }
    state.counters["all_actions"] = static_cast<double>(steady);
    state.counters["terminal_hand_over"] = static_cast<double>(counting.handOver());
    state.SetLabel(steady == 0 ? "goal met: no allocation after start-up"
                               : "GOAL MISSED: allocations after start-up");
  }
}

void BM_AllocationsPerActionInMemory(benchmark::State& state) {
  MemoryTerminal memory;
  countActions(state, memory, nullptr);
}
BENCHMARK(BM_AllocationsPerActionInMemory)->Iterations(1);

void BM_AllocationsPerActionOnRealTerminal(benchmark::State& state) {
  PtyHost host;
  std::string error;
  std::unique_ptr<TtyTerminal> terminal = TtyTerminal::open(error);
  if (!terminal) {
    state.SkipWithError(error.c_str());
    return;
  }
  countActions(state, *terminal, &host);
  terminal.reset();
  host.finish();
}
BENCHMARK(BM_AllocationsPerActionOnRealTerminal)->Iterations(1);

// The floor for a launch: starting /bin/true and waiting for it, with everything the call
// needs made beforehand.
void BM_AllocationsOfABareSpawn(benchmark::State& state) {
  char program[] = "/bin/true";
  char* const arguments[] = {program, nullptr};
  char* const environment[] = {nullptr};
  std::uint64_t count = 0;
  for (auto _ : state) {
    const std::uint64_t before = allocationCount();
    pid_t child = 0;
    if (posix_spawn(&child, program, nullptr, nullptr, arguments, environment) == 0) {
      int status = 0;
      waitpid(child, &status, 0);
    }
    count = allocationCount() - before;
  }
  state.counters["allocations"] = static_cast<double>(count);
}
BENCHMARK(BM_AllocationsOfABareSpawn)->Iterations(3);

}  // namespace
}  // namespace veltrane::bench
