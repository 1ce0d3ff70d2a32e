/*
 * Opens close-on-exec pipes and drains a child's two output streams in one poll loop, so that a
 * child filling one pipe is not left blocked while the other is read.
 */
#include "tests/support/piped_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrane::test_support {

bool openPipe(int ends[2]) {
  if (pipe(ends) != 0) return false;
  for (int i = 0; i < 2; ++i) fcntl(ends[i], F_SETFD, fcntl(ends[i], F_GETFD) | FD_CLOEXEC);
  return true;
}

PipedRun collectPipedRun(pid_t child, int outputFd, int errorsFd, int deadlineMs) {
  PipedRun run;
  pollfd fds[2] = {{outputFd, POLLIN, 0}, {errorsFd, POLLIN, 0}};
  std::string* into[2] = {&run.output, &run.errors};
  for (int open = 2; open > 0 && poll(fds, 2, deadlineMs) > 0;) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(count));
      } else {
        ::close(fds[i].fd);
        // poll skips a negative descriptor, so an ended stream stays in the array without waking
        // it. End of file and a read error both count as the end.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  kill(child, SIGKILL);
  waitpid(child, &run.status, 0);
  return run;
}

}  // namespace veltrane::test_support
