/*
 * Turns signal numbers into names, using a fixed table for the ordinary signals and arithmetic
 * from the lowest one for the real-time signals. The table is checked against kSignalLimit when
 * compiling, the real-time range is capped by it at run time, so no number named here falls
 * outside a table of that size.
 */
#include "host/system/signals.h"

#include <string_view>

namespace veltrane {

namespace {

struct NamedSignal {
  int number;
  std::string_view name;
};

// Those of POSIX first, then each that only some systems have. Where two names share a number
// (SIGIO and SIGPOLL on Linux), the first is the one said.
constexpr NamedSignal kNamed[] = {
    {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
    {SIGTRAP, "SIGTRAP"},     {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
    {SIGKILL, "SIGKILL"},     {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},
    {SIGPIPE, "SIGPIPE"},     {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGCHLD, "SIGCHLD"},
    {SIGCONT, "SIGCONT"},     {SIGSTOP, "SIGSTOP"}, {SIGTSTP, "SIGTSTP"}, {SIGTTIN, "SIGTTIN"},
    {SIGTTOU, "SIGTTOU"},     {SIGURG, "SIGURG"},   {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"},
    {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGSYS, "SIGSYS"},
#if defined(SIGWINCH)
    {SIGWINCH, "SIGWINCH"},
#endif
#if defined(SIGIO)
    {SIGIO, "SIGIO"},
#endif
#if defined(SIGPOLL)
    {SIGPOLL, "SIGPOLL"},
#endif
#if defined(SIGPWR)
    {SIGPWR, "SIGPWR"},
#endif
#if defined(SIGSTKFLT)
    {SIGSTKFLT, "SIGSTKFLT"},
#endif
#if defined(SIGEMT)
    {SIGEMT, "SIGEMT"},
#endif
#if defined(SIGINFO)
    {SIGINFO, "SIGINFO"},
#endif
#if defined(SIGLOST)
    {SIGLOST, "SIGLOST"},
#endif
#if defined(SIGTHR)
    {SIGTHR, "SIGTHR"},
#endif
#if defined(SIGLIBRT)
    {SIGLIBRT, "SIGLIBRT"},
#endif
};

// Zero is refused as well, since it is no signal.
constexpr bool allFit() {
  for (const NamedSignal& named : kNamed) {
    if (named.number <= 0 || named.number >= kSignalLimit) return false;
  }
  return true;
}
static_assert(allFit(), "every named signal must fit the tables");

}  // namespace

int lowestRealTimeSignal() {
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  // With glibc this is a function call and not a constant, as the library keeps the first few for
  // itself; that is why these signals cannot stand in the constexpr table.
  return SIGRTMIN;
#else
  return 1;
#endif
}

int highestRealTimeSignal() {
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  // Capped so that the result can index a table of kSignalLimit places.
  return SIGRTMAX < kSignalLimit ? SIGRTMAX : kSignalLimit - 1;
#else
  return 0;
#endif
}

std::string signalName(int signal) {
  for (const NamedSignal& named : kNamed) {
    if (named.number == signal) return std::string(named.name);
  }
  const int lowest = lowestRealTimeSignal();
  // With the empty range (1, 0) no number passes both comparisons, so systems without real-time
  // signals need no case of their own.
  if (signal >= lowest && signal <= highestRealTimeSignal()) {
    // Where the lowest is 34, as usual with glibc, 34 gives "SIGRTMIN" and 36 gives "SIGRTMIN+2".
    return signal == lowest ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - lowest);
  }
  return {};
}

}  // namespace veltrane
