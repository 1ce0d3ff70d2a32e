// A program run on a pseudo-terminal of its own, with a terminal emulator in memory behind it:
// the tests type keys as a terminal sends them and read back the cells the program drew.
#pragma once

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/picture.h"

namespace veltrane::test_support {

using Milliseconds = std::chrono::milliseconds;

// Long enough for a sanitizer build on a busy machine; only a fault ever reaches it.
inline constexpr Milliseconds kDeadline{8000};

// How the program is started.
// A pseudo-terminal of that size, opened as POSIX opens one (openpty is in another header on
// every system, and another library); false when none could be opened.
bool openPseudoTerminal(int& master, int& slave, const winsize& size);

struct Launch {
  enum class Input { kTerminal, kNull, kPipe, kClosed };
  enum class ErrorOutput { kCaptured, kTerminal };

  std::string program;  // path of the executable
  std::vector<std::string> arguments;
  std::optional<std::string> term = "xterm-256color";  // none: TERM is not set at all
  // What the terminal type shows, and the locale: C.UTF-8, or C where utf8 is false (the
  // emulator then takes bytes as single characters, as xterm does in that locale).
  Rendition rendition;
  // NAME=value entries added to (or replacing in) the small environment the program gets:
  // PATH, HOME, a UTF-8 locale, TERM and the sanitizers' options.
  std::vector<std::string> environment;
  // Standard input: the terminal, /dev/null, a pipe, or none (descriptor 0 closed, as by <&-).
  Input input = Input::kTerminal;
  // Standard error: kept apart in errorOutput(), or the terminal, as a login session has it.
  ErrorOutput errorOutput = ErrorOutput::kCaptured;
  std::string directory;  // working directory; empty: the test's own
  int rows = 25;
  int columns = 80;
  // Resource limits set in the child before the program starts, each as its soft and hard
  // limit: {RLIMIT_FSIZE, 8192} is what `ulimit -f 8` sets.
  std::vector<std::pair<int, rlim_t>> limits;
  // A text looked for in everything the program writes to the terminal, however much: see
  // PtySession::watchedOutputSeen.
  std::string watchedOutput;
  // Started as a shell with job control starts a job: in a process group of its own, the
  // terminal's foreground group, below a stand-in for the shell that leads the session and
  // waits for it. Otherwise the program leads the session itself, and the system drops every
  // stop signal sent to it that has its default action (nobody in the session could continue
  // it).
  bool asJob = false;
};

// How the program ended.
struct ExitStatus {
  bool exited = false;    // by exit(); otherwise by a signal
  int code = 0;           // the exit status, or the signal's number
  double cpuSeconds = 0;  // user and system time of the program and its reaped children

  bool exitedWith(int status) const { return exited && code == status; }
  bool killedBy(int signal) const { return !exited && code == signal; }
};
std::string describe(const ExitStatus& status);

// One cell as the terminal shows it.
struct TerminalCell {
  char32_t glyph = U' ';
  int foreground = -1;  // palette index; -1 for the terminal's default colour
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
};

// The PC attribute byte that shows as this cell: palette colours back to the PC's numbers
// (ANSI 1 is red, PC 1 blue), a bright palette colour or bold as the bright bit, the default
// colours as light grey on black.
std::uint8_t pcAttribute(const TerminalCell& cell);

struct Cursor {
  int row = 0;
  int column = 0;
  bool visible = true;
};

// The attributes the terminal would give the next character written.
struct Pen {
  bool defaultForeground = true;
  bool defaultBackground = true;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// What the kernel says of the program.
struct ProcessState {
  char state = '?';             // S sleeping, R running or woken, T stopped, Z ended
  long voluntarySwitches = -1;  // how often it went to sleep
  long residentPages = -1;
  double cpuSeconds = -1;  // user and system time so far
};

class PtySession {
 public:
  explicit PtySession(const Launch& launch);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Keys, sent as the terminal sends them in the modes the program set (keypad mode decides
  // between ESC O A and ESC [ A for Up). Each of these first reads what the program has
  // written so far, as a terminal goes on reading while it is typed at: keys typed in a row,
  // with no wait between them, never leave the program asleep on a full terminal, nor are
  // they sent in modes it has already left.
  void typeText(std::string_view utf8);
  void typeKey(VTermKey key, VTermModifier modifier = VTERM_MOD_NONE);
  void typeFunctionKey(int number);
  void typeControl(char letter);  // typeControl('c') is Ctrl-C
  // Bytes straight to the program, as if the terminal had sent them.
  void sendBytes(std::string_view bytes);
  // With Input::kPipe: bytes on standard input, and its end.
  void writeInput(std::string_view bytes);
  void closeInput();

  // The window changes size: the emulator first, then the pseudo-terminal, which tells the
  // program.
  void resize(int rows, int columns);
  void sendSignal(int signal);
  // To the program and every process it started, as the terminal's job control does.
  void sendSignalToGroup(int signal);
  // What another program does with the terminal while this one is stopped: a shell sets its own
  // modes and writes its lines ("Stopped").
  void setModes(const termios& modes);
  void writeAsAnotherProgram(std::string_view bytes);
  // The terminal goes away under the program, as when its window is closed.
  void closeTerminal();

  // Reads what the program writes until the condition holds; false when the deadline passed
  // first, or the program ended and nothing more can come.
  bool waitFor(const std::function<bool()>& condition, Milliseconds deadline = kDeadline);
  bool waitForText(std::string_view utf8, Milliseconds deadline = kDeadline);
  bool waitForRow(int row, std::string_view utf8, Milliseconds deadline = kDeadline);
  // Waits for the end of the program, reading its last output; none at the deadline.
  std::optional<ExitStatus> waitForExit(Milliseconds deadline = kDeadline);
  // Waits until the program has written nothing for the quiet span (a screen drawn whole, not
  // half), at most until the deadline; false when it kept writing.
  bool waitForQuiet(Milliseconds quiet = Milliseconds(200), Milliseconds deadline = kDeadline);
  // Reads whatever the program has written by now, without waiting.
  void drain();
  // From now on what the program writes is read as it comes, but kept, each read with the time
  // it came, and goes into the emulator only when replayed: a wait for it then costs the same
  // however much the program writes, and a timing can leave the emulator's work out.
  void holdOutput() { holding_ = true; }
  // Feeds the reads held so far into the emulator, in turn, until the condition holds: the time
  // the read that made it hold came (the rest stay held), or none when it holds after none.
  std::optional<std::chrono::steady_clock::time_point> replayHeldOutput(
      const std::function<bool()>& condition);
  // The times the first and the last read that brought anything came; none before any came.
  std::optional<std::chrono::steady_clock::time_point> firstArrival() const { return first_; }
  std::optional<std::chrono::steady_clock::time_point> lastArrival() const { return last_; }
  // At most this many bytes go into the emulator between two looks at a wait's condition
  // (4096 unless set): 1 sees every state the screen passes through, to tell what came first.
  void setReadSize(std::size_t bytes) { readSize_ = bytes; }

  // The screen as the terminal shows it.
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  TerminalCell cell(int row, int column) const;
  std::uint8_t attribute(int row, int column) const { return pcAttribute(cell(row, column)); }
  std::string rowText(int row) const;  // UTF-8, trailing blanks removed
  std::string screenText() const;      // every row, each ended by a line feed
  bool contains(std::string_view utf8) const;
  Cursor cursor() const;
  bool alternateScreen() const { return alternateScreen_; }
  const Rendition& rendition() const { return rendition_; }
  Pen pen() const;
  // Whether the cursor keys are in the keypad (application) mode the program set.
  bool applicationCursorKeys();
  // The screen as a picture: the glyphs, the PC attributes and the cursor (see picture.h).
  std::string picture() const;

  // The terminal's modes now, and as they were before the program started.
  termios modes() const;
  const termios& initialModes() const { return initialModes_; }
  // Typed bytes that the program has not read yet.
  int unreadInput() const;

  pid_t pid() const { return pid_; }
  ProcessState processState() const;
  // Whether every process of the program's process group (the program and what it started) is
  // stopped, as a shell sees a stopped job.
  bool groupStopped() const;
  bool running() const { return !exit_.has_value(); }
  std::size_t bytesReceived() const { return bytesReceived_; }
  // The last bytes the program wrote to the terminal (up to 16 KiB), for failure messages.
  const std::string& recentOutput() const { return recentOutput_; }
  // Whether the launch's watched text came anywhere in the output so far.
  bool watchedOutputSeen() const { return watchedSeen_; }
  const std::string& errorOutput() const { return errorOutput_; }
  // A few lines for a failure message: the screen, the standard error, the status.
  std::string report() const;

 private:
  static int onTermProp(VTermProp prop, VTermValue* value, void* user);
  // Feeds the program's bytes to the emulator, the way xterm would take them where libvterm
  // differs: restoring the cursor (DECRC, leaving the alternate screen) does not bring back its
  // old visibility, and entering the alternate screen while on it saves nothing over the normal
  // screen's cursor (xterm keeps one saved cursor for each screen, libvterm one in all); and a
  // control character that cuts a UTF-8 sequence short ends it there as U+FFFD (libvterm keeps
  // it open across the control, so that it spoils the next character, wherever that goes).
  void feedTerminal(std::string_view bytes);
  void controlSequence(const std::string& sequence);

  void start(const Launch& launch);
  // Waits up to timeout for output, standard error or the program's end, and takes them in.
  // Returns whether anything arrived.
  bool pump(int timeoutMs);
  bool readTerminal();
  void readErrorOutput();
  void reap();
  void flushKeyboard();
  void writeToTerminal(std::string_view bytes);
  // Reads what the program has written by now, up to kMostReadBeforeTyping, so that a
  // program that never stops writing cannot hold the typing up.
  void readWrittenOutput();
  static constexpr std::size_t kMostReadBeforeTyping = 1 << 20;

  VTerm* vterm_ = nullptr;
  VTermScreen* vtermScreen_ = nullptr;
  Rendition rendition_;
  int rows_;
  int columns_;
  bool cursorVisible_ = true;
  enum class Scan { kText, kEscape, kControlSequence } scan_ = Scan::kText;
  std::string sequence_;         // the escape or control sequence being read, not yet fed
  std::string unfinished_;       // the bytes of a UTF-8 character so far, not yet fed
  std::size_t stillToCome_ = 0;  // how many more bytes that character needs
  bool alternateScreen_ = false;

  int master_ = -1;
  int slave_ = -1;  // held open so the modes can be read after the program ends
  int errorFd_ = -1;
  int inputFd_ = -1;
  int pidFd_ = -1;
  pid_t pid_ = -1;
  pid_t waitedFor_ = -1;  // the program, or the stand-in shell of a job
  termios initialModes_{};
  std::optional<ExitStatus> exit_;
  std::size_t bytesReceived_ = 0;
  std::size_t readSize_ = 4096;
  std::string recentOutput_;
  bool holding_ = false;
  struct HeldRead {
    std::string bytes;
    std::chrono::steady_clock::time_point came;
  };
  std::vector<HeldRead> held_;
  std::size_t replayed_ = 0;  // the held reads fed into the emulator so far
  std::optional<std::chrono::steady_clock::time_point> first_;
  std::optional<std::chrono::steady_clock::time_point> last_;
  std::string watched_;
  bool watchedSeen_ = false;
  std::string errorOutput_;
};

}  // namespace veltrane::test_support
