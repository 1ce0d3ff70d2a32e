// What the host asks of the system beyond POSIX.1-2008, each behind one small function: Linux's
// faster forms (pipe2, pidfd, epoll) where the system has them, and the portable form wherever
// it lacks them, or where the build asks for the portable paths (VELTRANE_PORTABLE), so that
// the code other systems run is tested here too.
#pragma once

#include <sys/types.h>

namespace veltrane {

// Whether this build uses Linux's own calls (false where it takes the portable paths).
bool usesLinuxCalls();

// Opens a pipe whose two ends are closed on exec and, when asked, do not block; false when it
// could not be opened (nothing is left open then). In one call with pipe2; elsewhere pipe, then
// the flags, which a child started meanwhile by another thread could inherit without: this
// program starts its children from one thread.
bool openPipe(int ends[2], bool nonBlocking = false);

// A descriptor that polls readable once that child (this program's own, not yet waited for)
// has ended: a pidfd. -1 where the system has none; the caller then looks at the child again
// from time to time.
int openChildEndedFd(pid_t child);

// One descriptor that polls readable whenever one of those added to it does, for a wait that
// takes one descriptor only: an epoll set. Not valid where the system has none; the caller then
// waits on one of them and looks at the others from time to time.
class ReadableSet {
 public:
  ReadableSet();
  ~ReadableSet();
  ReadableSet(const ReadableSet&) = delete;
  ReadableSet& operator=(const ReadableSet&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // False when it could not be added (or the set is not valid).
  bool add(int fd);
  void remove(int fd);

 private:
  int fd_ = -1;
};

}  // namespace veltrane
