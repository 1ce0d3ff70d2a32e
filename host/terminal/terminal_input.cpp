/*
 * Turns the bytes of an input descriptor into keys, and waits for more without missing a wake-up
 * sent through a pipe. fill reads into bytes_, where at_ to length_ is what is still unused;
 * nextKey feeds that to the decoder, or hands out raw bytes when the input is not interactive.
 * Call nextKey until it gives kNoKeyYet before calling wait, since fill overwrites the buffer from
 * its start.
 */
#include "host/terminal/terminal_input.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "host/system/system_calls.h"
#include "host/terminal/terminal_pictures.h"

namespace veltrane {

namespace {

void drain(int fd) {
  char bytes[64];
  // The loop ends at the first read that gives nothing, so the descriptor must be one that does
  // not block when empty.
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

WakePipe::~WakePipe() {
  for (const int fd : ends_) {
    if (fd >= 0) ::close(fd);
  }
}

bool WakePipe::open() { return openPipe(ends_.data(), true); }

void WakePipe::drain() const { veltrane::drain(ends_[0]); }

int escapeDelayFromEnvironment() {
  if (const char* text = std::getenv("ESCDELAY")) {
    const int value = std::atoi(text);
    // atoi gives 0 for text that is no number, so that, zero, negative values and delays above ten
    // seconds all fall back to 50.
    if (value > 0 && value <= 10'000) return value;
  }
  return 50;
}

TerminalInput::TerminalInput(int fd, bool interactive, bool utf8, int escapeDelayMs)
    : fd_(fd),
      interactive_(interactive),
      utf8_(utf8),
      escapeDelayMs_(escapeDelayMs),
      decoder_(utf8) {}

void TerminalInput::discard() {
  // Every byte typed by now is read off, so that none is left for the next reader.
  if (interactive_) {
    // Asking before each read keeps the loop from blocking once the input is empty.
    while (inputWaiting() && read(fd_, bytes_.data(), bytes_.size()) > 0) {
    }
  }
  at_ = 0;
  length_ = 0;
  // A fresh decoder also forgets a sequence that was only half received, which would otherwise
  // swallow the next key.
  decoder_ = KeyDecoder(utf8_);
}

void TerminalInput::keepTypedAheadDropPendingEcho() {
  if (!interactive_) return;
  // One buffer at most is saved, and only when the old bytes are used up; what the kernel still
  // holds after that is flushed.
  if (at_ == length_ && inputWaiting()) fill();
  tcflush(fd_, TCIFLUSH);
}

int TerminalInput::nextKey() {
  if (!interactive_) {
    if (at_ < length_) return bytes_[at_++];
    return ended_ ? key::kEndOfInput : kNoKeyYet;
  }
  while (at_ < length_ && !decoder_.hasKey()) decoder_.feed(bytes_[at_++]);
  // No byte can follow after the end, so a sequence left open is settled now instead of waiting
  // out its delay.
  if (!decoder_.hasKey() && ended_) decoder_.escapeDelayPassed();
  if (decoder_.hasKey()) return decoder_.nextKey();
  return ended_ ? key::kEndOfInput : kNoKeyYet;
}

bool TerminalInput::wait(int wakeFd, int idleMs) {
  // With a sequence open, the short escape delay replaces idleMs: at 50 and 1000, wait returns
  // false after 50 ms and nextKey then has the key. True is kept for a full idle time with nothing
  // pending.
  const bool sequenceStarted = interactive_ && decoder_.waiting();
  switch (poll(wakeFd, sequenceStarted ? escapeDelayMs_ : idleMs)) {
    case Wake::kTimeout:
      if (!sequenceStarted) return true;
      decoder_.escapeDelayPassed();
      break;
    case Wake::kInput:
      fill();
      break;
    case Wake::kOther:
      break;
  }
  return false;
}

bool TerminalInput::waitDroppingKeys(int wakeFd, int fd, short events, int timeoutMs) {
  if (!interactive_) {
    waitForWake(wakeFd, fd, events, timeoutMs);
    return false;
  }
  // Uses up the buffered bytes before fill can overwrite them, and an Escape already typed ends
  // the wait before it starts.
  if (dropKeysSeeingEscape()) return true;
  // A sequence started is given its escape delay, then taken for what it is.
  const bool sequenceStarted = decoder_.waiting();
  // With a delay of 50, a limit of -1 or 200 becomes 50, and 20 stays 20.
  const int timeout = !sequenceStarted ? timeoutMs
                      : timeoutMs < 0  ? escapeDelayMs_
                                       : std::min(timeoutMs, escapeDelayMs_);
  // poll skips a negative descriptor; an ended input left in the set would be ready at once every
  // time.
  pollfd fds[3] = {{wakeFd, POLLIN, 0}, {ended_ ? -1 : fd_, POLLIN, 0}, {fd, events, 0}};
  const int count = ::poll(fds, fd < 0 ? 2 : 3, timeout);
  if (count > 0 && (fds[0].revents & POLLIN) != 0) drain(wakeFd);
  if (count > 0 && fds[1].revents != 0) fill();
  if (count == 0 && sequenceStarted) decoder_.escapeDelayPassed();
  return dropKeysSeeingEscape();
}

bool TerminalInput::dropKeysSeeingEscape() {
  bool escape = false;
  for (;;) {
    while (at_ < length_ && !decoder_.hasKey()) decoder_.feed(bytes_[at_++]);
    if (!decoder_.hasKey()) break;
    if (decoder_.nextKey() == key::kEscape) escape = true;
  }
  // The keys after an Escape go as well, including those not yet read from the terminal.
  if (escape) discard();
  return escape;
}

void TerminalInput::waitForWake(int wakeFd, int fd, short events, int timeoutMs) {
  pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd, events, 0}};
  if (::poll(fds, fd < 0 ? 1 : 2, timeoutMs) > 0 && (fds[0].revents & POLLIN) != 0) {
    drain(wakeFd);
  }
}

TerminalInput::Wake TerminalInput::poll(int wakeFd, int timeoutMs) const {
  pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd_, POLLIN, 0}};
  const int count = ::poll(fds, 2, timeoutMs);
  if (count == 0) return Wake::kTimeout;
  // A poll broken off by a signal counts as kOther, so wait returns false and its caller looks
  // again.
  if (count < 0) return Wake::kOther;
  if ((fds[0].revents & POLLIN) != 0) drain(wakeFd);
  // Any event counts, a hang-up too, so that fill makes the read that notices the end.
  return fds[1].revents != 0 ? Wake::kInput : Wake::kOther;
}

bool TerminalInput::inputWaiting() const {
  pollfd fds[1] = {{fd_, POLLIN, 0}};
  return ::poll(fds, 1, 0) > 0 && (fds[0].revents & POLLIN) != 0;
}

void TerminalInput::unread(std::string_view bytes) {
  // Moves the unused bytes to the front, then appends the new ones behind them: with at_ 3 and
  // length_ 10, 7 bytes move and the rest of the buffer is free. What does not fit is cut off.
  std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
            bytes_.begin() + static_cast<std::ptrdiff_t>(length_), bytes_.begin());
  length_ -= at_;
  at_ = 0;
  const std::size_t room = std::min(bytes.size(), bytes_.size() - length_);
  std::copy_n(bytes.begin(), room, bytes_.begin() + static_cast<std::ptrdiff_t>(length_));
  length_ += room;
}

void TerminalInput::fill() {
  const ssize_t count = read(fd_, bytes_.data(), bytes_.size());
  if (count > 0) {
    at_ = 0;
    length_ = static_cast<std::size_t>(count);
    if (dropAnswers_) {
      const std::string keys =
          scanReplies(std::string_view(reinterpret_cast<const char*>(bytes_.data()), length_)).keys;
      std::copy(keys.begin(), keys.end(), bytes_.begin());
      // This may be 0 when the read held nothing but replies; nextKey then reports kNoKeyYet.
      length_ = keys.size();
    }
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    ended_ = true;  // end of file, or the terminal went away (EIO)
  }
}

}  // namespace veltrane
