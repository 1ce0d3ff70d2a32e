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

extern "C" void restoreAfterCrash(int) {
  if (crashRestoreArmed != 0) {
    crashRestoreArmed = 0;
    [[maybe_unused]] const ssize_t ignored =
        write(crashRestore.fd, crashRestore.bytes.data(), crashRestore.length);
    tcsetattr(crashRestore.fd, TCSANOW, &crashRestore.modes);
  }
  // The handler was reset on entry: returning lets the signal take its default course.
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

// PC colour numbers (blue is 1, red is 4) to curses' (red is 1, blue is 4).
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,
                                                COLOR_CYAN,  COLOR_RED,     COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

constexpr std::string_view kSmallNotice = "Please make this window at least 80x25.";

struct Rendition {
  attr_t attributes;
  short pair;
};

// A string capability of the terminal, or null when it has none.
const char* capability(const char* name) {
  const char* value = tigetstr(name);
  return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

bool isUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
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

  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 129) {
      colours_ = ColourMode::kSixteen;
      for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < 16; ++foreground) {
          const short colour = static_cast<short>(kCursesColour[foreground & 7] + (foreground & 8));
          init_pair(static_cast<short>(1 + background * 16 + foreground), colour,
                    kCursesColour[static_cast<std::size_t>(background)]);
        }
      }
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      colours_ = ColourMode::kEight;
      for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < 8; ++foreground) {
          const int pair = background * 8 + foreground;
          if (pair == 0) continue;  // pair 0 is fixed by curses
          init_pair(static_cast<short>(pair), kCursesColour[static_cast<std::size_t>(foreground)],
                    kCursesColour[static_cast<std::size_t>(background)]);
        }
      }
    }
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
}

void CursesTerminal::restoreSignalHandlers() {
  crashRestoreArmed = 0;
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &oldActions_[i], nullptr);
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
  setCursorShape(false);
  endwin();
  restoreSignalHandlers();
}

void CursesTerminal::throwIfSignalled() const {
  if (pendingSignal != 0) throw Interrupted{pendingSignal};
}

namespace {

// The one table of colours: how an attribute byte shows on this terminal.
Rendition renditionOf(std::uint8_t attribute, bool sixteen, bool eight) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  attr_t attributes = (attribute & 0x80) != 0 ? A_BLINK : A_NORMAL;
  if (sixteen) return {attributes, static_cast<short>(1 + background * 16 + foreground)};
  if ((foreground & 8) != 0) attributes |= A_BOLD;
  if (eight) return {attributes, static_cast<short>(background * 8 + (foreground & 7))};
  if (background != 0) attributes |= A_REVERSE;
  return {attributes, 0};
}

}  // namespace

void CursesTerminal::drawCell(int row, int column, const Cell& cell) {
  const Rendition rendition = renditionOf(cell.attribute, colours_ == ColourMode::kSixteen,
                                          colours_ == ColourMode::kEight);
  if (utf8_) {
    const wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(cell.character)), L'\0'};
    cchar_t wide{};
    setcchar(&wide, text, rendition.attributes, rendition.pair, nullptr);
    mvwadd_wch(stdscr, row, column, &wide);
    return;
  }
  chtype glyph = static_cast<unsigned char>(cp437ToAscii(cell.character));
  switch (cell.character) {
    case 196: glyph = ACS_HLINE; break;
    case 179: glyph = ACS_VLINE; break;
    case 218: glyph = ACS_ULCORNER; break;
    case 191: glyph = ACS_URCORNER; break;
    case 192: glyph = ACS_LLCORNER; break;
    case 217: glyph = ACS_LRCORNER; break;
    case 197: glyph = ACS_PLUS; break;
    case 219: glyph = ACS_BLOCK; break;
    case 176: case 177: case 178: glyph = ACS_CKBOARD; break;
    default: break;
  }
  mvwaddch(stdscr, row, column, glyph | rendition.attributes | COLOR_PAIR(rendition.pair));
}

void CursesTerminal::drawNotice() {
  erase();
  mvaddnstr(0, 0, kSmallNotice.data(), static_cast<int>(kSmallNotice.size()));
  refresh();
}

void CursesTerminal::present(const Screen& screen) {
  if (!active_) return;
  if (tooSmall_) {
    drawNotice();
    return;
  }
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const Cell& cell = screen.cell(row, column);
      if (repaintAll_ || cell != shown_.cell(row, column)) drawCell(row, column, cell);
    }
  }
  if (repaintAll_) clearok(curscr, TRUE);
  repaintAll_ = false;
  shown_ = screen;
  move(screen.cursorRow(), screen.cursorColumn());
  const int visible = screen.cursorVisible() ? 1 : 0;
  if (visible != shownCursor_) curs_set(visible);
  refresh();
  if (visible == 1 && shownCursor_ != 1) setCursorShape(true);
  shownCursor_ = visible;
}

void CursesTerminal::setCursorShape(bool underline) {
  // Terminals that can set the cursor's shape show the PC's blinking underline cursor while
  // the program shows its cursor, and their own shape again when the program ends.
  if (underline) {
    const char* set = capability("Ss");
    if (set == nullptr) return;
    writeRaw(tiparm(set, 3));
    shapeSet_ = true;
  } else if (shapeSet_) {
    writeRaw(capability("Se"));
    shapeSet_ = false;
  }
}

void CursesTerminal::writeRaw(const char* text) const {
  if (text == nullptr) return;
  std::size_t length = std::strlen(text);
  while (length > 0) {
    const ssize_t written = write(STDOUT_FILENO, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

void CursesTerminal::handleResize() {
  resizePending = 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  tooSmall_ = LINES < kRows || COLS < kColumns;
  repaintAll_ = true;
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

void CursesTerminal::writeAttribute(std::uint8_t attribute, std::string& out) const {
  const auto append = [&out](const char* text) {
    if (text != nullptr) out += text;
  };
  append(capability("sgr0"));
  const Rendition rendition = renditionOf(attribute, false, colours_ != ColourMode::kNone);
  if ((rendition.attributes & A_BOLD) != 0) append(capability("bold"));
  if ((rendition.attributes & A_BLINK) != 0) append(capability("blink"));
  if (colours_ == ColourMode::kNone) return;
  const char* setForeground = capability("setaf");
  const char* setBackground = capability("setab");
  if (setForeground == nullptr) return;
  const int foreground = attribute & 0x07;
  const int background = (attribute >> 4) & 0x07;
  if (colours_ == ColourMode::kSixteen && (attribute & 0x08) != 0) {
    out += tiparm(setForeground, kCursesColour[static_cast<std::size_t>(foreground)] + 8);
  } else {
    out += tiparm(setForeground, kCursesColour[static_cast<std::size_t>(foreground)]);
  }
  if (setBackground != nullptr) {
    out += tiparm(setBackground, kCursesColour[static_cast<std::size_t>(background)]);
  }
}

void CursesTerminal::closeLeaving(const Screen& screen) {
  if (!active_) return;
  restore();
  std::string out;
  for (int row = 0; row < screen.cursorRow(); ++row) {
    int end = kColumns;
    while (end > 0 && screen.cell(row, end - 1).character == ' ') --end;
    int current = -1;
    for (int column = 0; column < end; ++column) {
      const Cell& cell = screen.cell(row, column);
      if (cell.attribute != current) {
        writeAttribute(cell.attribute, out);
        current = cell.attribute;
      }
      const char32_t point = utf8_ ? cp437ToUnicode(cell.character)
                                   : static_cast<char32_t>(cp437ToAscii(cell.character));
      char bytes[MB_LEN_MAX];
      std::mbstate_t state{};
      const std::size_t length = std::c32rtomb(bytes, point, &state);
      if (length != static_cast<std::size_t>(-1)) out.append(bytes, length);
    }
    if (current != -1 && capability("sgr0") != nullptr) out += capability("sgr0");
    out += "\r\n";
  }
  writeRaw(out.c_str());
}

}  // namespace veltrane
