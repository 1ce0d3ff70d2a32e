#include "host/terminal/line_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/keys.h"
#include "console/picture.h"
#include "host/terminal/standard_streams.h"
#include "host/terminal/terminal_description.h"
#include "host/terminal/terminal_input.h"

namespace veltrane {

namespace {

// A line longer than this is cut: no answer needs more, and the rest is dropped unread.
constexpr std::size_t kMaxLineBytes = 4096;

// A stop signal, sent from outside or made of Ctrl-Z by the terminal: line mode never changes
// the terminal's modes nor its screen, so there is nothing to give back first, and the program
// stops at once, as any job; once continued it goes on where it was.
void stopIfAsked() {
  if (!TerminalSignals::takeStop()) return;
  TerminalSignals::stopNow();
  TerminalSignals::takeContinued();  // the continue that ended the stop
}

bool cannotMoveTheCursor(const char* term, std::optional<TerminalDescription>& described) {
  if (std::strcmp(term, "dumb") == 0) return true;  // whether or not terminfo has it
  TerminalDescription description;
  std::string error;
  if (describeTerminal(term, localeIsUtf8(), description, error)) {
    described = std::move(description);
    return false;
  }
  return description.known;
}

}  // namespace

bool chooseLineMode(std::optional<TerminalDescription>& described) {
  const char* asked = std::getenv(kLineModeVariable);
  const char* term = std::getenv("TERM");
  const bool lineMode = (asked != nullptr && std::strcmp(asked, "1") == 0) ||
                        !isatty(STDOUT_FILENO) ||
                        (term != nullptr && *term != '\0' && cannotMoveTheCursor(term, described));
  if (lineMode) described.reset();
  if (lineMode) setenv(kLineModeVariable, "1", 1);
  return lineMode;
}

std::unique_ptr<LineTerminal> LineTerminal::open(std::string& error) {
  std::unique_ptr<LineTerminal> terminal(new LineTerminal());
  if (!terminal->start(error)) return nullptr;
  return terminal;
}

bool LineTerminal::start(std::string& error) {
  if (!wakePipe_.open()) {
    error = "veltrane: cannot create a pipe";
    return false;
  }
  utf8_ = localeIsUtf8();
  keysTyped_ = ::isatty(STDIN_FILENO) != 0;
  signals_.install(wakePipe_.writeEnd());
  signals_.installTheRest();
  return true;
}

LineTerminal::~LineTerminal() { restore(); }

void LineTerminal::restore(TypedAhead) { signals_.uninstall(); }

void LineTerminal::write(std::string_view text) {
  if (lost_ == 0) lost_ = writeToStandardOutput(text);
}

void LineTerminal::say(const std::string& lines) {
  if (lines.empty()) return;
  // An empty line between one screen's words and the next.
  if (saidSomething_) write("\n");
  write(lines);
  saidSomething_ = true;
}

void LineTerminal::showPicture(const Screen& screen, const Picture& picture) {
  if (pictureWords_ == picture.words && pictureScreen_ == screen) return;
  pictureScreen_ = screen;
  pictureWords_ = picture.words;
  pictureSaid_ = false;
}

int LineTerminal::readKey(const Screen& screen) {
  if (keys_.empty()) {
    TerminalSignals::throwIfEnding();
    if (!pictureWords_.empty() && screen == pictureScreen_) {
      rendition_.next(screen);  // counted as said: the picture said it
      std::string_view words = pictureWords_;
      if (pictureSaid_) {  // the prompt alone, its last line
        words.remove_suffix(1);
        words = pictureWords_.substr(words.rfind('\n') + 1);
      }
      say(std::string(words));
      pictureSaid_ = true;
    } else {
      pictureWords_ = {};
      say(rendition_.next(screen, hint_));
    }
    hint_.clear();
    // Words that went nowhere: nobody hears the question, so none is answered.
    throwIfOutputLost(lost_);
    if (ended_ || !readLine()) {
      ended_ = true;
      return key::kEndOfInput;
    }
  }
  const int k = keys_.back();
  keys_.pop_back();
  return k;
}

bool LineTerminal::readLine() {
  // One byte at a time: the rest of the input belongs to whoever reads next, a companion
  // program started from the menu among them.
  std::string line;
  bool ended = false;
  for (;;) {
    pollfd fds[2] = {{wakePipe_.readEnd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    if ((fds[0].revents & POLLIN) != 0) {
      wakePipe_.drain();
      TerminalSignals::throwIfEnding();
      stopIfAsked();
    }
    if (fds[1].revents == 0) continue;
    char byte = 0;
    const ssize_t count = ::read(STDIN_FILENO, &byte, 1);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) {
      ended = true;
      break;
    }
    if (byte == '\n') break;
    if (line.size() < kMaxLineBytes) line += byte;
  }
  if (ended && line.empty()) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();

  KeyDecoder decoder(utf8_);
  for (const char byte : line) decoder.feed(static_cast<std::uint8_t>(byte));
  decoder.escapeDelayPassed();
  std::vector<int> keys;
  while (decoder.hasKey()) keys.push_back(decoder.nextKey());
  keys.push_back(key::kEnter);
  keys_.assign(keys.rbegin(), keys.rend());
  return true;
}

void LineTerminal::waitReady(int fd, short events, int timeoutMs) {
  TerminalSignals::throwIfEnding();
  throwIfOutputLost(lost_);
  TerminalInput::waitForWake(wakePipe_.readEnd(), fd, events, timeoutMs);
  TerminalSignals::throwIfEnding();
  // While a child runs, a stop is its waiter's to pass on.
  if (!handedOver_) stopIfAsked();
}

bool LineTerminal::waitReadyDroppingKeys(int fd, short events, int timeoutMs) {
  if (!keysTyped_ || ended_) {
    waitReady(fd, events, timeoutMs);
    return true;
  }
  TerminalSignals::throwIfEnding();
  pollfd fds[3] = {{wakePipe_.readEnd(), POLLIN, 0}, {fd, events, 0}, {STDIN_FILENO, POLLIN, 0}};
  bool escape = false;
  if (::poll(fds, 3, timeoutMs) > 0) {
    if ((fds[0].revents & POLLIN) != 0) wakePipe_.drain();
    if (fds[2].revents != 0) {
      // The terminal hands over a whole line at a time.
      std::array<char, 512> line{};
      const ssize_t count = ::read(STDIN_FILENO, line.data(), line.size());
      if (count > 0) {
        escape = line[0] == '\x1b';
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        ended_ = true;
      }
    }
  }
  TerminalSignals::throwIfEnding();
  stopIfAsked();
  if (escape) dropTypedKeys();
  return !escape;
}

void LineTerminal::dropTypedKeys() {
  if (!keysTyped_) return;
  keys_.clear();
  ::tcflush(STDIN_FILENO, TCIFLUSH);
}

void LineTerminal::handOver(const Screen&) {
  handedOver_ = true;
  if (saidSomething_) write("\n");
}

void LineTerminal::takeBack() {
  if (handedOver_) rendition_.forget();
  handedOver_ = false;
}

void LineTerminal::leave(const Screen& screen) {
  say(rendition_.next(screen));
  restore();
  throwIfOutputLost(lost_);
}

}  // namespace veltrane
