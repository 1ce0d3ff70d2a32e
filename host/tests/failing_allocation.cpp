// Linked only into a test build of the program: makes one allocation fail, as the environment
// variable VELTRANE_FAIL_ALLOCATION says.
//   "N"         the N-th allocation of the process fails
//   "signal:N"  the N-th allocation after the process received SIGUSR1 fails
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct Plan {
  long failing = 0;  // 0: no allocation fails
  bool afterSignal = false;
};

Plan readPlan() {
  Plan plan;
  const char* text = std::getenv("VELTRANE_FAIL_ALLOCATION");
  if (text == nullptr) return plan;
  constexpr const char* kSignalPrefix = "signal:";
  if (std::strncmp(text, kSignalPrefix, std::strlen(kSignalPrefix)) == 0) {
    plan.afterSignal = true;
    text += std::strlen(kSignalPrefix);
  }
  // Text without leading digits yields 0, the value that lets every allocation succeed. "signal:3"
  // arrives here as "3", with afterSignal already set.
  plan.failing = std::strtol(text, nullptr, 10);
  return plan;
}

// The static is filled at the first call, so an allocation made by another file's static
// initializer already finds the plan read. readPlan must not use operator new itself: that would
// enter this initialization again before it is done.
const Plan& plan() {
  static const Plan thePlan = readPlan();
  return thePlan;
}

volatile sig_atomic_t armed = 0;
std::atomic<long> counted{0};

extern "C" void arm(int) { armed = 1; }

// Runs during static initialization, so the handler is normally in place before main starts.
[[maybe_unused]] const bool signalInstalled = [] {
  if (!plan().afterSignal) return false;
  struct sigaction action {};
  action.sa_handler = arm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGUSR1, &action, nullptr) == 0;
}();

void* allocate(std::size_t size) {
  const Plan& p = plan();
  // The counter moves only while the plan applies: with "signal:2", allocations before the signal
  // are not counted and the second one after it fails. The test is for equality, so later
  // allocations succeed again.
  if (p.failing > 0 && (!p.afterSignal || armed != 0) && ++counted == p.failing) {
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would look like a failure here.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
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
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
