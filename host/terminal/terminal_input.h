// The keys of the real terminal: bytes read from standard input and decoded into keys, the
// escape delay timed while a sequence waits for its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/keys.h"

namespace veltrane {

class TerminalInput {
 public:
  static constexpr int kNoKeyYet = -3;

  // Bytes come from fd. Input from a terminal is decoded into keys, with escapeDelayMs for
  // a lone Escape; any other input hands over its bytes as they are.
  TerminalInput(int fd, bool interactive, bool utf8, int escapeDelayMs);

  // A key from the bytes read so far; key::kEndOfInput once the input has ended and every
  // key before its end was taken; otherwise kNoKeyYet.
  int nextKey();
  // Waits until bytes come (and reads them), the escape delay of a started sequence runs out,
  // or a byte arrives on wakeFd (a signal). With idleMs of 0 or more and no sequence started,
  // it waits at most that long and says whether the time ran out with nothing typed.
  bool wait(int wakeFd, int idleMs = -1);
  // Drops the keys decoded and the bytes read so far, and, from a terminal, every byte typed
  // by now that was not read yet.
  void discard();
  // After another program had the terminal in its normal modes: reads the keys typed ahead
  // into the input (as many as it holds), then flushes the terminal's input queue, which also
  // drops the echo of those keys that the terminal had not yet sent, so that no late echo can
  // come out in the middle of a picture.
  void keepTypedAheadDropPendingEcho();
  // Bytes read by someone else that were keys (typed while the terminal's answers were awaited):
  // they come next, after those read already, as far as the input holds them.
  void unread(std::string_view bytes);
  // From now on the terminal's answers to questions (device attributes, its name, its size in
  // pixels, a graphics reply) are no keys: one that comes after its wait has ended is dropped.
  void dropAnswers() { dropAnswers_ = true; }
  // While the program waits for something other than a key: waits as waitForWake does, and
  // also reads the keys typed meanwhile from a terminal and drops them. True when one of them
  // was Escape (a lone one, after the escape delay): what follows it goes too.
  bool waitDroppingKeys(int wakeFd, int fd, short events, int timeoutMs);
  // Waits for a byte on wakeFd only, leaving the input unread; or, with another descriptor,
  // until that is ready for the poll events or timeoutMs has passed.
  static void waitForWake(int wakeFd, int fd = -1, short events = 0, int timeoutMs = -1);

 private:
  enum class Wake { kTimeout, kInput, kOther };
  Wake poll(int wakeFd, int timeoutMs) const;
  // Whether bytes can be read from the input without waiting.
  bool inputWaiting() const;
  void fill();
  // Takes every key decoded from the bytes read so far; whether one was Escape.
  bool dropKeysSeeingEscape();

  int fd_;
  bool interactive_;
  bool utf8_;
  int escapeDelayMs_;
  bool ended_ = false;
  bool dropAnswers_ = false;
  KeyDecoder decoder_;
  std::array<std::uint8_t, 256> bytes_{};
  std::size_t at_ = 0;
  std::size_t length_ = 0;
};

// The pipe a signal handler writes a byte into to wake the terminal's waits: both ends never
// blocking, closed with the object.
class WakePipe {
 public:
  WakePipe() = default;
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  // False when no pipe could be made.
  bool open();
  int readEnd() const { return ends_[0]; }
  int writeEnd() const { return ends_[1]; }
  // Reads every byte that woke a wait, so that the next wait waits again.
  void drain() const;

 private:
  std::array<int, 2> ends_{-1, -1};
};

// The escape delay in milliseconds: ESCDELAY from the environment where it is sensible, else 50.
int escapeDelayFromEnvironment();

}  // namespace veltrane
