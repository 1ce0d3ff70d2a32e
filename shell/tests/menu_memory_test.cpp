// A hundred actions in a row at the menu, with every allocation of the process counted.
#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "shell/launcher.h"
#include "shell/menu.h"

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

namespace veltrane {
namespace {

struct Snapshot {
  long allocations;
  long bytesInUse;
  long mallocBytesInUse;
  const void* stackFrame;  // deeper at every action if the menu were to nest itself
};

[[gnu::noinline]] Snapshot snapshot() {
  return {allocations.load(), bytesInUse.load(), static_cast<long>(mallinfo2().uordblks),
          __builtin_frame_address(0)};
}

TEST(MenuMemory, AHundredActionsInARowLeaveMemoryUseUnchanged) {
  // Each round: a refused quit question, then one of the actions 1 to 6 (stand-ins here).
  constexpr int kRounds = 102;
  MemoryTerminal terminal;
  for (int round = 0; round < kRounds; ++round) {
    terminal.type({'q', 'n', '1' + round % 6});
  }
  Console console(terminal);
  AssessmentScores scores;
  std::array<Snapshot, kRounds> atAction{};
  int actions = 0;
  const MenuActions recorder{
      [&](Console&, AssessmentScores&) { atAction[actions++] = snapshot(); },
      [&](Console&, const char*, const char*) -> std::int16_t {
        atAction[actions++] = snapshot();
        return -1;
      },
  };

  EXPECT_THROW(runMainMenu(console, scores, recorder), EndOfInput);
  ASSERT_EQ(actions, kRounds);

  // Between the second action and the last lie 100 refused quit questions and 100 actions.
  const Snapshot& first = atAction[1];
  const Snapshot& last = atAction[kRounds - 1];
  EXPECT_EQ(last.allocations - first.allocations, 0);
  EXPECT_EQ(last.bytesInUse, first.bytesInUse);
  EXPECT_EQ(last.stackFrame, first.stackFrame);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(last.mallocBytesInUse, first.mallocBytesInUse);
#endif
}

TEST(MenuMemory, RealPointsTestsAndChildLaunchesAllocateNothingAfterStartUp) {
  // The real points test and the real launcher, prepared once as the program prepares it; the
  // command interpreter is /bin/true so that no companion takes the terminal.
  constexpr int kRounds = 20;
  constexpr std::string_view kPointsTest =
      "1ab5"
      "10\r"
      "2n3n\r";
  MemoryTerminal terminal;
  for (int round = 0; round < kRounds; ++round) {
    terminal.type(kPointsTest);
    terminal.type({'2' + round % 5, 'q', 'n'});
  }
  Console console(terminal);
  AssessmentScores scores;
  launch::ChildLauncher launcher(launch::HostPaths{"/bin/true", ""});
  const MenuActions real = standardMenuActions(launcher);
  std::array<long, kRounds * 2> atAction{};
  int actions = 0;
  const MenuActions counting{
      [&](Console& c, AssessmentScores& s) {
        atAction[actions++] = allocations.load();
        real.pointsTest(c, s);
      },
      [&](Console& c, const char* path, const char* tail) {
        atAction[actions++] = allocations.load();
        const std::int16_t result = real.childProgram(c, path, tail);
        EXPECT_EQ(result, 0);
        return result;
      },
  };

  EXPECT_THROW(runMainMenu(console, scores, counting), EndOfInput);
  ASSERT_EQ(actions, kRounds * 2);
  EXPECT_EQ(atAction[kRounds * 2 - 1] - atAction[0], 0);
}

}  // namespace
}  // namespace veltrane
