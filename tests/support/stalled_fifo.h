// A fifo whose reader has stopped reading, already full: what a printer out of paper, or a
// serial line held by XOFF, looks like to the program that writes to it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace veltrane::test_support {

class StalledFifo {
 public:
  // Makes the fifo at path, opens its reader and fills it with the byte 'f' until it takes no
  // more, or until it has room for only roomLeft bytes (less than a page): then a writer that
  // sends a page in one write still finds it full, but one that sends it in pieces leaves some.
  explicit StalledFifo(const std::string& path, std::size_t roomLeft = 0) {
    ::mkfifo(path.c_str(), 0600);
    reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const std::string filler(4096, 'f');
    for (const std::size_t chunk : {filler.size(), std::size_t{1}}) {
      ssize_t written = 0;
      while ((written = ::write(writer, filler.data(), chunk)) > 0) {
        held_ += static_cast<std::size_t>(written);
      }
    }
    if (roomLeft > 0 && roomLeft < filler.size() && held_ >= filler.size()) {
      char page[4096];
      const ssize_t freed = ::read(reader_, page, sizeof page);
      if (freed > 0) held_ -= static_cast<std::size_t>(freed);
      const ssize_t written = ::write(writer, filler.data(), filler.size() - roomLeft);
      if (written > 0) held_ += static_cast<std::size_t>(written);
    }
    if (writer >= 0) ::close(writer);
  }
  ~StalledFifo() {
    if (reader_ >= 0) ::close(reader_);
  }
  StalledFifo(const StalledFifo&) = delete;
  StalledFifo& operator=(const StalledFifo&) = delete;

  // How many filler bytes it took before it was full; 0 when it could not be made.
  std::size_t held() const { return held_; }
  // Everything the fifo holds, read at last.
  std::string drained() const {
    std::string bytes;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(reader_, buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }

 private:
  int reader_ = -1;
  std::size_t held_ = 0;
};

}  // namespace veltrane::test_support
