// A hundred actions in a row at the menu, with every allocation of the process counted.
#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string_view>

#include "companions/programs.h"
#include "console/console.h"
#include "console/host.h"
#include "console/memory_terminal.h"
#include "host/children/child_launcher.h"
#include "shell/menu.h"
#include "tests/support/files.h"
#include "tests/support/sanitizers.h"

namespace {

// Counted by the replacement operator new below: allocations made, and bytes still in use.
std::atomic<long> allocations{0};
std::atomic<long> bytesInUse{0};

void* allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  allocations.fetch_add(1, std::memory_order_relaxed);
  bytesInUse.fetch_add(static_cast<long>(malloc_usable_size(block)), std::memory_order_relaxed);
  return block;
}

void release(void* block) {
  if (block == nullptr) return;
  bytesInUse.fetch_sub(static_cast<long>(malloc_usable_size(block)), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }

#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
#define VELTRANE_MALLINFO2 1
#endif

namespace veltrane {
namespace {

// What malloc holds in use, where the C library tells it (glibc's mallinfo2); 0 elsewhere.
long mallocBytesInUse() {
#if defined(VELTRANE_MALLINFO2)
  return static_cast<long>(mallinfo2().uordblks);
#else
  return 0;
#endif
}

struct Snapshot {
  long allocations;
  long bytesInUse;
  long mallocBytesInUse;
  const void* stackFrame;  // deeper at every action if the menu were to nest itself
};

[[gnu::noinline]] Snapshot snapshot() {
  return {allocations.load(), bytesInUse.load(), mallocBytesInUse(), __builtin_frame_address(0)};
}

// The real launcher and the points test; a snapshot at every child's start, and the report
// never printed.
class CountingHost final : public Host {
 public:
  CountingHost(Terminal& terminal, launch::ChildLauncher* launcher, std::function<void()> atChild)
      : terminal_(terminal), launcher_(launcher), atChild_(std::move(atChild)) {}
  Terminal& terminal() override { return terminal_; }
  PrintOutcome printPage(const PrintedPage&) override { return {}; }
  ChildOutcome runChildProgram(Console& console, const char* path, const char* tail) override {
    atChild_();
    return launcher_ == nullptr ? ChildOutcome{} : launcher_->run(console, path, tail);
  }

 private:
  Terminal& terminal_;
  launch::ChildLauncher* launcher_;
  std::function<void()> atChild_;
};

// A whole points test from the menu's key 1 to the results screen's Enter.
constexpr std::string_view kPointsTest =
    "1ab5"
    "10\r"
    "2n3n\r";

TEST(MenuMemory, AHundredActionsInARowLeaveMemoryUseUnchanged) {
  // Each round: a refused quit question, then one of the actions 1 to 6 (the children are
  // stand-ins that cannot start).
  constexpr int kRounds = 120;
  MemoryTerminal terminal;
  for (int round = 0; round < kRounds; ++round) {
    terminal.type({'q', 'n'});
    if (round % 6 == 0) {
      terminal.type(kPointsTest);
    } else {
      terminal.type({'1' + round % 6});
    }
  }
  Console console(terminal);
  AssessmentScores scores;
  constexpr int kChildren = kRounds / 6 * 5;
  std::array<Snapshot, kChildren> atChild{};
  int children = 0;
  CountingHost host(terminal, nullptr, [&] { atChild[children++] = snapshot(); });

  EXPECT_THROW(runMainMenu(console, scores, host), EndOfInput);
  ASSERT_EQ(children, kChildren);

  // Between the second child and the last lie a hundred refused quit questions, points tests
  // and children.
  const Snapshot& first = atChild[1];
  const Snapshot& last = atChild[kChildren - 1];
  EXPECT_EQ(last.allocations - first.allocations, 0);
  EXPECT_EQ(last.bytesInUse, first.bytesInUse);
  EXPECT_EQ(last.stackFrame, first.stackFrame);
#if !defined(VELTRANE_ADDRESS_SANITIZER)
  EXPECT_EQ(last.mallocBytesInUse, first.mallocBytesInUse);
#endif
}

TEST(MenuMemory, RealPointsTestsAndChildLaunchesAllocateNothingAfterStartUp) {
  // The real points test and the real launcher, prepared once as the program prepares it; the
  // command interpreter is /bin/true so that no companion takes the terminal.
  constexpr int kRounds = 20;
  MemoryTerminal terminal;
  for (int round = 0; round < kRounds; ++round) {
    terminal.type(kPointsTest);
    terminal.type({'2' + round % 5, 'q', 'n'});
  }
  Console console(terminal);
  AssessmentScores scores;
  // The five companions where the launcher looks, never run: the interpreter is /bin/true.
  test_support::TemporaryDirectory companions;
  for (const CompanionProgram& program : companionPrograms()) {
    test_support::writeFile(companions.file(program.name), "", true);
  }
  launch::ChildLauncher launcher(launch::HostPaths{"/bin/true", companions.path().string()});
  std::array<long, kRounds> atChild{};
  int children = 0;
  CountingHost host(terminal, &launcher, [&] { atChild[children++] = allocations.load(); });

  EXPECT_THROW(runMainMenu(console, scores, host), EndOfInput);
  ASSERT_EQ(children, kRounds);
  EXPECT_EQ(atChild[kRounds - 1] - atChild[0], 0);
}

}  // namespace
}  // namespace veltrane
