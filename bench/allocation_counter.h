// Counts every call of the global operator new and of malloc and its relatives in this
// process. Linking allocation_counter.cpp into an executable replaces them there.
#pragma once

#include <cstdint>

namespace veltrane::bench {

// Allocations so far, from any thread.
std::uint64_t allocationCount();

}  // namespace veltrane::bench
