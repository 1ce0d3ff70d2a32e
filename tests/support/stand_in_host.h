// A host for tests of the screens: a terminal of the test's (the in-memory one, mostly), the
// printed pages kept, the children the menu starts noted and answered by a stand-in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.h"
#include "console/terminal.h"

namespace veltrane::test_support {

class StandInHost final : public Host {
 public:
  explicit StandInHost(Terminal& terminal) : terminal_(terminal) {}

  Terminal& terminal() override { return terminal_; }
  PrintOutcome printPage(const PrintedPage& page) override {
    pages.emplace_back(page.bytes);
    texts.emplace_back(page.text);
    return {printFailure};
  }
  ChildOutcome runChildProgram(Console& console, const char* path, const char* tail) override {
    children.push_back(std::string(path) + " " + tail);
    if (startFailure) return {-1, startFailure};
    return {child ? child(console, path, tail) : std::int16_t{0}};
  }
  void stageReached(ProgramStage stage) override {
    stages.push_back(stage);
    if (onStage) onStage(stage);
  }

  // What each print is answered with: nothing for a page that arrived.
  std::optional<PrintFailure> printFailure;
  // Why every child cannot be started; nothing when they start.
  std::optional<StartFailure> startFailure;
  // What a child program does; by default nothing, and it ends with 0.
  std::function<std::int16_t(Console&, const char* path, const char* tail)> child;

  // Told of each stage the program reaches, as it reaches it.
  std::function<void(ProgramStage)> onStage;

  std::vector<std::string> pages;     // every page printed, in order
  std::vector<std::string> texts;     // the UTF-8 text of each
  std::vector<ProgramStage> stages;   // every stage reached, in order
  std::vector<std::string> children;  // "path tail" of every child started, in order

 private:
  Terminal& terminal_;
};

}  // namespace veltrane::test_support
