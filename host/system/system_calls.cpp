// Linux's own calls are declared with the GNU names, which a compiler for C++ defines by itself
// on Linux, but a build that asks for POSIX alone does not.
#if defined(__linux__) && !defined(VELTRANE_PORTABLE)
#define VELTRANE_LINUX_CALLS 1
#if !defined(_GNU_SOURCE)
#define _GNU_SOURCE 1
#endif
#endif

#include "host/system/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(VELTRANE_LINUX_CALLS)
#include <sys/epoll.h>
#include <sys/syscall.h>
#endif

namespace veltrane {

namespace {

#if !defined(VELTRANE_LINUX_CALLS)
bool addFlags(int fd, int descriptorFlags, int statusFlags) {
  const int descriptor = ::fcntl(fd, F_GETFD);
  const int status = ::fcntl(fd, F_GETFL);
  return descriptor >= 0 && status >= 0 &&
         ::fcntl(fd, F_SETFD, descriptor | descriptorFlags) == 0 &&
         ::fcntl(fd, F_SETFL, status | statusFlags) == 0;
}
#endif

}  // namespace

bool usesLinuxCalls() {
#if defined(VELTRANE_LINUX_CALLS)
  return true;
#else
  return false;
#endif
}

bool openPipe(int ends[2], bool nonBlocking) {
#if defined(VELTRANE_LINUX_CALLS)
  return ::pipe2(ends, O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0)) == 0;
#else
  if (::pipe(ends) != 0) return false;
  const int statusFlags = nonBlocking ? O_NONBLOCK : 0;
  if (addFlags(ends[0], FD_CLOEXEC, statusFlags) && addFlags(ends[1], FD_CLOEXEC, statusFlags)) {
    return true;
  }
  ::close(ends[0]);
  ::close(ends[1]);
  ends[0] = ends[1] = -1;
  return false;
#endif
}

int openChildEndedFd([[maybe_unused]] pid_t child) {
#if defined(VELTRANE_LINUX_CALLS) && defined(SYS_pidfd_open)
  // Still this program's child until it is waited for, so the number cannot name another.
  return static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
#else
  return -1;
#endif
}

ReadableSet::ReadableSet() {
#if defined(VELTRANE_LINUX_CALLS)
  fd_ = ::epoll_create1(EPOLL_CLOEXEC);
#endif
}

ReadableSet::~ReadableSet() {
  if (fd_ >= 0) ::close(fd_);
}

bool ReadableSet::add([[maybe_unused]] int fd) {
#if defined(VELTRANE_LINUX_CALLS)
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  return fd_ >= 0 && ::epoll_ctl(fd_, EPOLL_CTL_ADD, fd, &event) == 0;
#else
  return false;
#endif
}

void ReadableSet::remove([[maybe_unused]] int fd) {
#if defined(VELTRANE_LINUX_CALLS)
  if (fd_ >= 0) ::epoll_ctl(fd_, EPOLL_CTL_DEL, fd, nullptr);
#endif
}

}  // namespace veltrane
