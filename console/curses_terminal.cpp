#include "console/curses_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cuchar>
#include <string_view>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

#include "console/cp437.h"

namespace veltrane {

namespace {

// The signals that end the program, and the resize signal. Their handlers only record the
// signal and wake the key read; these two values are the one piece of state a handler may
// touch, so they live outside any object.
constexpr std::array<int, 5> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH};
volatile sig_atomic_t pendingSignal = 0;
volatile sig_atomic_t resizePending = 0;
volatile sig_atomic_t wakeFd = -1;

// A crash leaves no main loop to restore the terminal, so its handler does the least that
// puts the terminal back as it was found: the modes, and the bytes that reset colours, show
// the cursor and leave the alternate screen. Prepared before the handlers are installed.
constexpr std::array<int, 5> kCrashSignals = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct CrashRestore {
  termios modes;
  int fd;
  std::array<char, 256> bytes;
  std::size_t length;
};
CrashRestore crashRestore{};
volatile sig_atomic_t crashRestoreArmed = 0;

extern "C" void restoreAfterCrash(int signal) {
  if (crashRestoreArmed != 0) {
    crashRestoreArmed = 0;
    [[maybe_unused]] const ssize_t ignored =
        write(crashRestore.fd, crashRestore.bytes.data(), crashRestore.length);
    tcsetattr(crashRestore.fd, TCSANOW, &crashRestore.modes);
  }
  // The handler was reset to the default on entry. The signal raised again is delivered as
  // soon as the handler returns, so a signal sent from outside ends the program too; a real
  // fault would also come back at once.
  raise(signal);
}

extern "C" void recordSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGWINCH) {
    resizePending = 1;
  } else if (pendingSignal == 0) {
    pendingSignal = signal;
  }
  if (wakeFd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(wakeFd, &byte, 1);
  }
  errno = savedErrno;
}

constexpr std::string_view kSmallNotice = "Please make this window at least 80x25.";

// A string capability of the terminal, or null when it has none.
const char* capability(const char* name) {
  const char* value = tigetstr(name);
  return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

bool isUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Enough for a full repaint in the worst colours, so that painting never grows the buffer.
constexpr std::size_t kOutputReserve = 128 * 1024;

std::string stringCapability(const char* name) {
  const char* value = capability(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool flagCapability(const char* name) { return tigetflag(name) > 0; }

CellPainter::Capabilities terminalCapabilities() {
  CellPainter::Capabilities c;
  c.cursorAddress = stringCapability("cup");
  c.cursorHome = stringCapability("home");
  c.columnAddress = stringCapability("hpa");
  c.cursorForward = stringCapability("cuf");
  c.clearScreen = stringCapability("clear");
  c.resetAttributes = stringCapability("sgr0");
  c.originalColours = stringCapability("op");
  c.setForeground = stringCapability("setaf");
  c.setBackground = stringCapability("setab");
  c.setForegroundPc = stringCapability("setf");
  c.setBackgroundPc = stringCapability("setb");
  c.bold = stringCapability("bold");
  c.blink = stringCapability("blink");
  c.reverse = stringCapability("rev");
  c.enterAlternateCharset = stringCapability("smacs");
  c.exitAlternateCharset = stringCapability("rmacs");
  c.marginsOff = stringCapability("rmam");
  c.marginsOn = stringCapability("smam");
  c.autoMargins = flagCapability("am");
  c.wrapsLate = flagCapability("xenl");
  return c;
}

// Outside a UTF-8 locale: the line-drawing characters the terminal has (curses' table of them,
// filled when curses starts, says which), ASCII for the rest.
struct LineDrawing {
  std::uint8_t code;  // code page 437
  char name;          // curses' name of the line-drawing character
};
constexpr std::array<LineDrawing, 11> kLineDrawing = {{{196, 'q'},
                                                       {179, 'x'},
                                                       {218, 'l'},
                                                       {191, 'k'},
                                                       {192, 'm'},
                                                       {217, 'j'},
                                                       {197, 'n'},
                                                       {219, '0'},
                                                       {176, 'a'},
                                                       {177, 'a'},
                                                       {178, 'a'}}};

CellPainter::GlyphTable fallbackGlyphs() {
  CellPainter::GlyphTable table{};
  for (int code = 0; code < 256; ++code) {
    CellPainter::Glyph& entry = table[static_cast<std::size_t>(code)];
    entry.bytes[0] = cp437ToAscii(static_cast<std::uint8_t>(code));
    entry.length = 1;
  }
  for (const LineDrawing& line : kLineDrawing) {
    const chtype glyph = NCURSES_ACS(line.name);
    CellPainter::Glyph& entry = table[line.code];
    entry.bytes[0] = static_cast<char>(glyph & A_CHARTEXT);
    entry.alternate = (glyph & A_ALTCHARSET) != 0;
  }
  return table;
}

int escapeDelayFromEnvironment() {
  if (const char* text = std::getenv("ESCDELAY")) {
    const int value = std::atoi(text);
    if (value > 0 && value <= 10'000) return value;
  }
  return 50;
}

}  // namespace

std::unique_ptr<CursesTerminal> CursesTerminal::open(std::string& error) {
  if (!isatty(STDOUT_FILENO)) {
    error = "veltrane: standard output is not a terminal";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    error = "veltrane: TERM is not set; set it to your terminal's type (for example xterm)";
    return nullptr;
  }
  std::unique_ptr<CursesTerminal> terminal(new CursesTerminal());
  if (!terminal->start(error)) return nullptr;
  return terminal;
}

bool CursesTerminal::start(std::string& error) {
  const char* term = std::getenv("TERM");
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    error = std::string("veltrane: unknown terminal type '") + term + "'";
    return false;
  }
  const bool addressable = capability("cup") != nullptr;
  del_curterm(cur_term);
  if (!addressable) {
    error = std::string("veltrane: the terminal type '") + term + "' cannot move the cursor";
    return false;
  }

  typed_ = isatty(STDIN_FILENO) != 0;
  utf8_ = isUtf8Locale();
  decoder_ = KeyDecoder(utf8_);
  escapeDelayMs_ = escapeDelayFromEnvironment();
  if (pipe2(wakePipe_.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
    error = "veltrane: cannot create a pipe";
    return false;
  }
  const int ttyFd = typed_ ? STDIN_FILENO : STDOUT_FILENO;
  crashRestore.fd = ttyFd;
  const bool haveModes = tcgetattr(ttyFd, &crashRestore.modes) == 0;
  installSignalHandlers();

  curses_ = newterm(term, stdout, stdin);
  if (curses_ == nullptr) {
    restoreSignalHandlers();
    error = std::string("veltrane: cannot start the terminal '") + term + "'";
    return false;
  }
  active_ = true;
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  leaveok(stdscr, FALSE);

  prepareCrashRestore(haveModes);

  // Ctrl-Z is a key of the program, not a suspend: take it away from the terminal driver,
  // then tell curses that these are the program's modes.
  termios modes{};
  if (tcgetattr(ttyFd, &modes) == 0) {
    modes.c_cc[VSUSP] = _POSIX_VDISABLE;
    tcsetattr(ttyFd, TCSANOW, &modes);
  }
  def_prog_mode();

  CellPainter::ColourMode mode = CellPainter::ColourMode::kNone;
  if (has_colors() && start_color() == OK) {
    // The painter sets colours by number, so the number of colour pairs does not matter.
    if (COLORS >= 16) {
      mode = CellPainter::ColourMode::kSixteen;
    } else if (COLORS >= 8) {
      mode = CellPainter::ColourMode::kEight;
    }
  }
  painter_ = std::make_unique<CellPainter>(terminalCapabilities(), mode,
                                           utf8_ ? CellPainter::utf8Glyphs() : fallbackGlyphs());
  output_.reserve(kOutputReserve);
  if (const char* shape = capability("Ss")) {
    if (const char* underline = tiparm(shape, 3)) underlineCursor_ = underline;
  }
  handleResize();
  return true;
}

CursesTerminal::~CursesTerminal() {
  restore();
  for (int& fd : wakePipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void CursesTerminal::installSignalHandlers() {
  wakeFd = wakePipe_[1];
  struct sigaction action {};
  action.sa_handler = recordSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked read returns so the main loop sees the signal
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], &action, &oldActions_[i]);
  }
  // Ctrl-Z is a key of the program, and a stop signal that comes while the terminal is in its
  // normal mode (the moment of handing it to a child and taking it back) must not let curses'
  // own stop handler take the terminal and save the wrong modes as the user's. The launcher
  // gives the stop signal its default back for as long as a child runs.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTSTP, &ignore, &oldStopAction_);
}

void CursesTerminal::restoreSignalHandlers() {
  crashRestoreArmed = 0;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], &oldActions_[i], nullptr);
  }
  sigaction(SIGTSTP, &oldStopAction_, nullptr);
  if (crashHandlersInstalled_) {
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
      sigaction(kCrashSignals[i], &oldCrashActions_[i], nullptr);
    }
    crashHandlersInstalled_ = false;
  }
  wakeFd = -1;
}

void CursesTerminal::prepareCrashRestore(bool haveModes) {
  std::size_t length = 0;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    const char* text = capability(name);
    if (text == nullptr) continue;
    const std::size_t size = std::strlen(text);
    if (length + size > crashRestore.bytes.size()) break;
    std::memcpy(crashRestore.bytes.data() + length, text, size);
    length += size;
  }
  crashRestore.length = length;
  if (!haveModes) return;
  struct sigaction action {};
  action.sa_handler = restoreAfterCrash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    sigaction(kCrashSignals[i], &action, &oldCrashActions_[i]);
  }
  crashHandlersInstalled_ = true;
  crashRestoreArmed = 1;
}

void CursesTerminal::restore() {
  if (!active_) return;
  active_ = false;
  if (painter_) {
    painter_->releasePen(output_);
    send(output_);
  }
  setCursorShape(false);
  endwin();
  restoreSignalHandlers();
}

void CursesTerminal::throwIfSignalled() const {
  if (pendingSignal != 0) throw Interrupted{pendingSignal};
}

void CursesTerminal::send(std::string& out) {
  writeBytes(out);
  out.clear();
}

void CursesTerminal::drawNotice() {
  painter_->releasePen(output_);
  send(output_);
  erase();
  mvaddnstr(0, 0, kSmallNotice.data(), static_cast<int>(kSmallNotice.size()));
  clearok(curscr, TRUE);  // the cells the painter sent are not in curses' picture
  refresh();
}

void CursesTerminal::present(const Screen& screen) {
  if (!active_) return;
  if (tooSmall_) {
    drawNotice();
    return;
  }
  painter_->paint(screen, output_);
  send(output_);
  const int visible = screen.cursorVisible() ? 1 : 0;
  if (visible != shownCursor_) curs_set(visible);
  if (visible == 1 && shownCursor_ != 1) setCursorShape(true);
  shownCursor_ = visible;
}

void CursesTerminal::setCursorShape(bool underline) {
  // Terminals that can set the cursor's shape show the PC's blinking underline cursor while
  // the program shows its cursor, and their own shape again when the program ends.
  if (underline) {
    if (underlineCursor_.empty()) return;
    writeBytes(underlineCursor_);
    shapeSet_ = true;
  } else if (shapeSet_) {
    writeRaw(capability("Se"));
    shapeSet_ = false;
  }
}

void CursesTerminal::writeRaw(const char* text) const {
  if (text != nullptr) writeBytes(text);
}

void CursesTerminal::writeBytes(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void CursesTerminal::handleResize() {
  resizePending = 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  tooSmall_ = LINES < kRows || COLS < kColumns;
  painter_->setTerminalSize(LINES, COLS);
  painter_->forgetScreen();
}

void CursesTerminal::drainWakePipe() {
  char bytes[64];
  while (read(wakePipe_[0], bytes, sizeof bytes) > 0) {
  }
}

CursesTerminal::Wake CursesTerminal::waitForInput(int timeoutMs, bool watchInput) {
  pollfd fds[2] = {{wakePipe_[0], POLLIN, 0}, {inputFd_, POLLIN, 0}};
  const int count = poll(fds, watchInput ? 2 : 1, timeoutMs);
  if (count == 0) return Wake::kTimeout;
  if (count < 0) return Wake::kOther;
  if ((fds[0].revents & POLLIN) != 0) drainWakePipe();
  return watchInput && fds[1].revents != 0 ? Wake::kInput : Wake::kOther;
}

void CursesTerminal::fillInput() {
  const ssize_t count = read(inputFd_, input_.data(), input_.size());
  if (count > 0) {
    inputAt_ = 0;
    inputLength_ = static_cast<std::size_t>(count);
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    endOfInput_ = true;  // end of file, or the terminal went away (EIO)
  }
}

int CursesTerminal::nextBufferedKey() {
  if (!typed_) return inputAt_ < inputLength_ ? input_[inputAt_++] : kNoKeyYet;
  while (inputAt_ < inputLength_ && !decoder_.hasKey()) decoder_.feed(input_[inputAt_++]);
  if (!decoder_.hasKey() && endOfInput_) decoder_.escapeDelayPassed();
  return decoder_.hasKey() ? decoder_.nextKey() : kNoKeyYet;
}

int CursesTerminal::readKey(const Screen& screen) {
  for (;;) {
    throwIfSignalled();
    if (resizePending != 0) handleResize();
    present(screen);
    if (tooSmall_) {  // no key is taken while the notice shows
      waitForInput(-1, false);
      continue;
    }
    if (const int k = nextBufferedKey(); k != kNoKeyYet) return k;
    if (endOfInput_) return key::kEndOfInput;
    const bool sequenceStarted = typed_ && decoder_.waiting();
    switch (waitForInput(sequenceStarted ? escapeDelayMs_ : -1, true)) {
      case Wake::kTimeout:
        decoder_.escapeDelayPassed();
        break;
      case Wake::kInput:
        fillInput();
        break;
      case Wake::kOther:
        break;
    }
  }
}

void CursesTerminal::suspend(const Screen& screen) {
  present(screen);
  if (!active_) return;
  painter_->releasePen(output_);
  send(output_);
  def_prog_mode();
  endwin();
  // The child starts on a cleared screen of its own with the cursor hidden at the top left,
  // as the program left it; the user's normal screen stays untouched underneath.
  setCursorShape(false);
  writeRaw(capability("smcup"));
  writeRaw(capability("clear"));
  writeRaw(capability("civis"));
}

void CursesTerminal::resume() {
  if (!active_) return;
  reset_prog_mode();
  handleResize();
  shownCursor_ = -1;
  refresh();
}

void CursesTerminal::closeLeaving(const Screen& screen) {
  if (!active_) return;
  restore();
  std::string out;
  painter_->paintRows(screen, out);
  writeBytes(out);
}

}  // namespace veltrane
