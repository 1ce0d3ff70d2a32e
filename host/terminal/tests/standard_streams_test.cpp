#include "host/terminal/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace veltrane {
namespace {

// In a child process: closes the descriptors, keeps the streams open, and exits with 0 when
// each closed one is /dev/null open for its direction, each other one is as it was, and the
// next descriptor opened is 3; otherwise with the number of the first check that failed.
[[noreturn]] void checkInChild(const std::vector<int>& closed) {
#if defined(__linux__) || defined(__FreeBSD__)
  close_range(3, ~0U, 0);
#else
  for (long fd = 3; fd < sysconf(_SC_OPEN_MAX); ++fd) close(static_cast<int>(fd));
#endif
  struct stat before[3]{};
  for (int fd = 0; fd < 3; ++fd) {
    if (fstat(fd, &before[fd]) != 0) _exit(10 + fd);  // the test itself needs them open
  }
  for (const int fd : closed) close(fd);
  keepStandardStreamsOpen();
  struct stat null {};
  stat("/dev/null", &null);
  for (int fd = 0; fd < 3; ++fd) {
    struct stat now {};
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fstat(fd, &now) != 0) _exit(20 + fd);
    const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
    const struct stat& expected = wasClosed ? null : before[fd];
    if (now.st_dev != expected.st_dev || now.st_ino != expected.st_ino) _exit(30 + fd);
    // Standard output for reading only: what is written to it fails rather than vanishing.
    if (wasClosed && (flags & O_ACCMODE) != (fd == 2 ? O_WRONLY : O_RDONLY)) _exit(40 + fd);
  }
  if (open("/dev/null", O_RDONLY) != 3) _exit(50);
  _exit(0);
}

TEST(StandardStreams, ClosedOnesAreOpenedOnDevNullAndNothingLandsOnThem) {
  for (const std::vector<int>& closed :
       std::initializer_list<std::vector<int>>{{0}, {1}, {2}, {0, 2}, {0, 1, 2}, {}}) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) checkInChild(closed);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "check " << WEXITSTATUS(status);
  }
}

}  // namespace
}  // namespace veltrane
