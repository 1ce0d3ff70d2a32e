/*
 * Swaps this process's standard input and output for the slave side of a new pseudo-terminal while
 * a background thread reads the master side and adds up the byte counts. The constructor starts
 * that thread last, so a throw before then leaves none to join. Undoing the swap in finish is also
 * what lets the thread end; the destructor calls finish too, and a second call does nothing.
 */
#include "bench/pty_host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/pty_session.h"

namespace veltrane::bench {

namespace {

void writeAll(int fd, std::string_view bytes) {
  // write may take only part: if 3 of 5 bytes go, the view shrinks to the last 2 and the loop goes
  // on.
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error("cannot write to the pseudo-terminal");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

PtyHost::PtyHost(int rows, int columns, const char* term) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int slave = -1;
  if (!test_support::openPseudoTerminal(master_, slave, size)) {
    throw std::runtime_error("cannot open a pseudo-terminal");
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  std::fflush(stdout);
  savedInput_ = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  savedOutput_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const bool moved = savedInput_ >= 0 && savedOutput_ >= 0 && dup2(slave, STDIN_FILENO) >= 0 &&
                     dup2(slave, STDOUT_FILENO) >= 0;
  // Descriptors 0 and 1 hold the slave now; this extra one, left open, would keep drain from
  // reaching its end.
  close(slave);
  if (!moved) {
    const auto putBack = [](int saved, int fd) {
      if (saved < 0) return;
      dup2(saved, fd);
      close(saved);
    };
    putBack(savedInput_, STDIN_FILENO);
    putBack(savedOutput_, STDOUT_FILENO);
    close(master_);
    throw std::runtime_error("cannot put standard input and output on the pseudo-terminal");
  }
  if (const char* old = std::getenv("TERM")) {
    hadTerm_ = true;
    savedTerm_ = old;
  }
  setenv("TERM", term, 1);
  // Kept as a string because a later setlocale may overwrite the text returned here.
  savedLocale_ = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) std::setlocale(LC_ALL, "C.utf8");
  reader_ = std::thread([this] { drain(); });
}

PtyHost::~PtyHost() {
  finish();
  close(master_);
}

void PtyHost::type(std::string_view bytes) const { writeAll(master_, bytes); }

void PtyHost::drain() {
  char buffer[16384];
  for (;;) {
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;  // EIO: no slave is open any more, and all was read
    received_ += static_cast<std::size_t>(count);
  }
}

void PtyHost::finish() {
  if (finished_) return;
  finished_ = true;
  // Buffered text has to leave before the swap, or it would miss the count.
  std::fflush(stdout);
  dup2(savedInput_, STDIN_FILENO);
  dup2(savedOutput_, STDOUT_FILENO);
  close(savedInput_);
  close(savedOutput_);
  // Joined only after the swap: while this process holds the slave open, drain goes on waiting in
  // read.
  reader_.join();
  if (hadTerm_) {
    setenv("TERM", savedTerm_.c_str(), 1);
  } else {
    unsetenv("TERM");
  }
  std::setlocale(LC_ALL, savedLocale_.c_str());
}

}  // namespace veltrane::bench
