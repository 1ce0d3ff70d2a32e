// The signals as this system numbers and names them: the size of a table with a place for each,
// and their names, from a table of this program's own (the C library's names are not on every
// system).
#pragma once

#include <signal.h>

#include <string>

namespace veltrane {

// One past the highest signal number of this system, the real-time signals included. NSIG does
// not say it everywhere: on FreeBSD it counts only the first 32, below the real-time ones.
#if defined(_NSIG)
inline constexpr int kSignalLimit = _NSIG;  // glibc, musl
#elif defined(_SIG_MAXSIG)
inline constexpr int kSignalLimit = _SIG_MAXSIG + 1;  // FreeBSD
#elif defined(NSIG)
inline constexpr int kSignalLimit = NSIG;  // macOS and others without real-time signals
#else
inline constexpr int kSignalLimit = 129;  // the highest any system here has, 128, and one
#endif
#if defined(__SIGRTMAX)
static_assert(__SIGRTMAX < kSignalLimit, "the real-time signals must fit the tables");
#endif

// The lowest and highest real-time signal, as the C library reserves them at run time; an empty
// range (1, 0) where the system has none.
int lowestRealTimeSignal();
int highestRealTimeSignal();

// The signal's name as the system's headers spell it ("SIGTERM"), a real-time signal's as
// "SIGRTMIN+n"; empty for a number that names no signal here.
std::string signalName(int signal);

}  // namespace veltrane
