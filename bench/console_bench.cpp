// The speed of the console's operations, and of every screen drawn into the in-memory
// terminal.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>

#include "assessment/questions.h"
#include "assessment/results.h"
#include "assessment/scores.h"
#include "bench/looping_terminal.h"
#include "console/console.h"
#include "furniture/backdrop.h"
#include "furniture/panels.h"
#include "furniture/sparkle.h"
#include "shell/menu.h"
#include "tests/support/stand_in_host.h"

namespace veltrane::bench {
namespace {

// A line as the screens write them: 79 characters and a line break.
constexpr std::string_view kScreenLine =
    "    The points test covers qualifications, work experience, age and settlement.\n";
// Checked at compile time, so that an edit to the text cannot quietly change how much work one
// pass does.
static_assert(kScreenLine.size() == 80);

// Going back to row 3 makes each pass overwrite the same row; otherwise the line breaks would walk
// the cursor down and bring scrolling into the time.
void BM_PutAttrTextScreenLine(benchmark::State& state) {
  LoopingTerminal terminal("\r");
  Console console(terminal);
  for (auto _ : state) {
    console.moveCursor(3, 0);
    console.putAttrText(kScreenLine, attr::kLightCyan);
  }
  benchmark::DoNotOptimize(console.screen());
}
BENCHMARK(BM_PutAttrTextScreenLine);

void BM_PrintTextNumber(benchmark::State& state) {
  LoopingTerminal terminal("\r");
  Console console(terminal);
  // Starts at the longest number, a sign and five digits. The count may run past 32767: the
  // increment is converted back to 16 bits and goes on from -32768.
  std::int16_t value = -32768;
  for (auto _ : state) {
    console.moveCursor(10, 0);
    console.printText("TOTAL SCORE IS %d, OUT OF A MAXIMUM POSSIBLE 40 POINTS", value++);
  }
  benchmark::DoNotOptimize(console.screen());
}
BENCHMARK(BM_PrintTextNumber);

void BM_Scroll(benchmark::State& state) {
  LoopingTerminal terminal("\r");
  Console console(terminal);
  // Set once, outside the loop: on the bottom row of a 25-row screen a line break moves the text
  // up and not the cursor down, so each pass scrolls again.
  console.moveCursor(24, 0);
  for (auto _ : state) console.putAttrText("\n", attr::kLightGrey);
  benchmark::DoNotOptimize(console.screen());
}
BENCHMARK(BM_Scroll);

// A whole screen drawn and presented to the in-memory terminal, its keys answered by keys.
template <class Draw>
void drawScreen(benchmark::State& state, std::string_view keys, Draw draw) {
  // Terminal, console and scores live through all passes, and the keys wrap around. One draw must
  // therefore read the whole of keys, or whole rounds of it, or the next pass would start in the
  // middle of the answers. The keys must not be empty, as readKey takes a remainder by their
  // number.
  LoopingTerminal terminal(keys);
  Console console(terminal);
  AssessmentScores scores;
  for (auto _ : state) {
    draw(console, scores);
    // Reading a key presents the screen by itself; this call is for what is drawn after the last
    // key, or with no key read.
    console.present();
  }
  benchmark::DoNotOptimize(terminal.shown());
}

void BM_OpeningSparkle(benchmark::State& state) {
  drawScreen(state, "\r", [](Console& console, AssessmentScores&) { openingSparkle(console); });
}
BENCHMARK(BM_OpeningSparkle);

void BM_InterludeSparkle(benchmark::State& state) {
  drawScreen(state, "\r", [](Console& console, AssessmentScores&) { interludeSparkle(console); });
}
BENCHMARK(BM_InterludeSparkle);

void BM_MainMenu(benchmark::State& state) {
  drawScreen(state, "\r", [](Console& console, AssessmentScores&) { drawMainMenu(console); });
}
BENCHMARK(BM_MainMenu);

void BM_BackdropWithPanel(benchmark::State& state) {
  drawScreen(state, "\r", [](Console& console, AssessmentScores&) {
    drawBackdrop(console);
    drawMessagePanel(console);
  });
}
BENCHMARK(BM_BackdropWithPanel);

void BM_Introduction(benchmark::State& state) {
  drawScreen(state, "\r", [](Console& console, AssessmentScores&) { showIntroduction(console); });
}
BENCHMARK(BM_Introduction);

void BM_QualificationsQuestion(benchmark::State& state) {
  drawScreen(state, "3", askQualifications);
}
BENCHMARK(BM_QualificationsQuestion);

// Two keys a pass: the terminal's position goes from 0 to 1 and back to 0, ready for the next 7.
void BM_WorkExperienceQuestion(benchmark::State& state) {
  drawScreen(state, "7\r", askWorkExperience);
}
BENCHMARK(BM_WorkExperienceQuestion);

void BM_AgeQuestion(benchmark::State& state) { drawScreen(state, "2", askAge); }
BENCHMARK(BM_AgeQuestion);

// Five keys a pass, y, 2, Enter, 2 and y, after which the position is 0 again.
void BM_SettlementQuestions(benchmark::State& state) { drawScreen(state, "y2\r2y", askSettlement); }
BENCHMARK(BM_SettlementQuestions);

// Has a loop of its own because showResults also needs a host, which drawScreen does not supply.
void BM_Results(benchmark::State& state) {
  LoopingTerminal terminal("\r");
  test_support::StandInHost host(terminal);
  Console console(terminal);
  AssessmentScores scores;
  for (auto _ : state) {
    // Set anew in each pass, so that every pass shows the same four scores, 30 points together,
    // whatever happened to them in the last.
    scores.qualificationPoints = 8;
    scores.experiencePoints = 7;
    scores.agePoints = 10;
    scores.settlementPoints = 5;
    showResults(console, scores, host);
    console.present();
  }
  benchmark::DoNotOptimize(terminal.shown());
}
BENCHMARK(BM_Results);

}  // namespace
}  // namespace veltrane::bench
