#include "host/terminal/tty_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/picture.h"
#include "host/terminal/standard_streams.h"

namespace veltrane {

namespace {

constexpr std::string_view kSmallNotice = "Please make this window at least 80x25.";
constexpr std::string_view kSmallNoticeWayOut = "Or press Ctrl-C to leave.";

// Enough for a full repaint in the worst colours, so that painting never grows the buffer.
constexpr std::size_t kOutputReserve = 128 * 1024;
// How long the terminal may take none of the program's output before its flow control is let
// go (see letOutputGo).
constexpr int kOutputStallMs = 200;

// The modes of a full-screen program: every key as it comes, unechoed, carriage returns as
// typed; Ctrl-C and the other signal keys stay signals, but Ctrl-Z is a key of the program.
// Output goes out as it is written: the painter says every line end and move itself, and the
// kernel need not look at each byte of a picture.
// Output flow control is off, so that Ctrl-S and Ctrl-Q are keys too: a Ctrl-S typed by chance
// would otherwise hold the program's output, and with it the program, until a Ctrl-Q, while
// the keys typed meanwhile fill the input and keep Ctrl-C from being seen at all.
termios programModesFrom(const termios& user) {
  termios modes = user;
  modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
  modes.c_lflag |= ISIG | NOFLSH;
  modes.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
  modes.c_oflag &= static_cast<tcflag_t>(~(OPOST | ONLCR));
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  return modes;
}

}  // namespace

std::unique_ptr<TtyTerminal> TtyTerminal::open(std::string& error,
                                               std::optional<TerminalDescription> described) {
  if (!isatty(STDOUT_FILENO)) {
    error = "veltrane: standard output is not a terminal";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    error = "veltrane: TERM is not set; set it to your terminal's type (for example xterm)";
    return nullptr;
  }
  // Made without clearing it first: each part is set as it is made, or where it is used.
  std::unique_ptr<TtyTerminal> terminal(new TtyTerminal);
  if (!terminal->start(error, described)) return nullptr;
  return terminal;
}

bool TtyTerminal::start(std::string& error, std::optional<TerminalDescription>& described) {
  const bool started = describe(error, described) && openWakePipe(error) && takeSignals() &&
                       takeModes() && enterFullScreen();
  if (!started) restore();
  return started;
}

bool TtyTerminal::describe(std::string& error, std::optional<TerminalDescription>& described) {
  interactive_ = isatty(STDIN_FILENO) != 0;
  utf8_ = localeIsUtf8();
  if (described) {
    description_ = std::move(*described);
  } else if (!describeTerminal(std::getenv("TERM"), utf8_, description_, error)) {
    return false;
  }
  painter_ = std::make_unique<CellPainter>(description_.painter, description_.colours,
                                           description_.glyphs);
  input_.emplace(STDIN_FILENO, interactive_, utf8_, escapeDelayFromEnvironment());
  output_.reserve(kOutputReserve);
  return true;
}

bool TtyTerminal::openWakePipe(std::string& error) {
  if (wakePipe_.open()) return true;
  error = "veltrane: cannot create a pipe";
  return false;
}

bool TtyTerminal::takeSignals() {
  signals_.install(wakePipe_.writeEnd());
  return true;
}

bool TtyTerminal::takeModes() {
  ttyFd_ = interactive_ ? STDIN_FILENO : STDOUT_FILENO;
  if (tcgetattr(ttyFd_, &userModes_) != 0) return true;  // nothing to set, nothing to undo
  modesTaken_ = true;
  programModes_ = programModesFrom(userModes_);
  tcsetattr(ttyFd_, TCSANOW, &programModes_);
  // A crash puts the modes back, with the pen, a cleared screen, the cursor, the keypad and
  // the normal screen, and drops what was typed.
  const TerminalDescription& d = description_;
  const std::string crashBytes = d.painter.resetAttributes + d.painter.clearScreen +
                                 d.painter.showCursor + d.keypadOff + d.leaveFullScreen;
  signals_.armCrashRestore(ttyFd_, userModes_, crashBytes);
  return true;
}

bool TtyTerminal::enterFullScreen() {
  fullScreen_ = true;
  // Sent with the next picture, in one write: the terminal has nothing to show before it.
  output_ += description_.enterFullScreen;
  output_ += description_.keypadOn;
  handleResize();
  return true;
}

TtyTerminal::~TtyTerminal() { restore(); }

void TtyTerminal::leaveFullScreen() {
  if (pictureDrawn_ && pictures_ && pictures_->protocol == PictureProtocol::kKitty) {
    output_ += kittyDeleteImages();
  }
  pictureDrawn_ = false;
  // The screen is cleared before it is left: where the terminal has no alternate screen (or
  // ignores it, as GNU screen does unless told otherwise), no picture stays under what comes
  // next.
  painter_->handOver(true, output_);
  output_ += description_.keypadOff;
  output_ += description_.leaveFullScreen;
  send();
}

void TtyTerminal::restore(TypedAhead typedAhead) {
  if (fullScreen_) {
    fullScreen_ = false;
    leaveFullScreen();
  }
  if (modesTaken_) {
    if (typedAhead == TypedAhead::kDrop) input_->discard();
    tcsetattr(ttyFd_, TCSANOW, &userModes_);
    modesTaken_ = false;
  }
  signals_.uninstall();
}

void TtyTerminal::send() {
  std::string_view bytes = output_;
  while (!bytes.empty() && lost_ == 0) {
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    if (::poll(&out, 1, kOutputStallMs) == 0) {
      letOutputGo();
      continue;
    }
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0) {
      lost_ = EIO;
    } else if (errno != EINTR && errno != EAGAIN) {
      lost_ = errno;
    }
  }
  output_.clear();
}

void TtyTerminal::letOutputGo() {
  // A Ctrl-S typed as flow control is turned off (as the terminal is taken, or taken back from
  // a child) can still be taken by the system as flow control, and then holds the output, with
  // flow control off, for good: nothing typed lets it go, and the program, waiting to write,
  // reads no more keys, not even Ctrl-C. Turning flow control on and off again lets it go.
  if (!modesTaken_ || handedOver_) return;
  termios withFlowControl = programModes_;
  withFlowControl.c_iflag |= IXON;
  tcsetattr(ttyFd_, TCSANOW, &withFlowControl);
  tcsetattr(ttyFd_, TCSANOW, &programModes_);
}

void TtyTerminal::present(const Screen& screen) {
  if (!fullScreen_) return;
  if (picture_ && !(screen == *pictureScreen_)) dropPicture();
  if (tooSmall_) {
    painter_->paintNotice(kSmallNotice, kSmallNoticeWayOut, output_);
    pictureDrawn_ = false;
  } else {
    painter_->paint(screen, output_);
    if (picture_ && !pictureDrawn_) {
      drawPicture();
      painter_->paint(screen, output_);  // the cursor where the screen has it
    }
  }
  send();
  signals_.installTheRest();  // once the first picture is out; at once afterwards
  if (afterFirstPicture_) {
    const std::function<void()> step = std::move(afterFirstPicture_);
    afterFirstPicture_ = nullptr;
    step();
  }
}

void TtyTerminal::showPicture(const Screen& screen, const Picture& picture) {
  present(screen);
  if (!fullScreen_ || tooSmall_ || !interactive_) return;
  if (pictureAbilities().protocol == PictureProtocol::kNone) return;
  if (picture_ && picture_->runs.data() == picture.runs.data() && pictureDrawn_) return;
  picture_ = picture;
  pictureScreen_ = screen;
  pictureDrawn_ = false;
  present(screen);
}

const PictureAbilities& TtyTerminal::pictureAbilities() {
  if (pictures_) return *pictures_;
  pictures_.emplace();
  // Without colours (a terminal that has none, or NO_COLOR) a picture in colours is not wanted.
  if (description_.colours == CellPainter::ColourMode::kNone) return *pictures_;
  switch (pictureSetting(std::getenv(kPicturesVariable))) {
    case PictureSetting::kNever:
      return *pictures_;
    case PictureSetting::kSixel:
      pictures_->protocol = PictureProtocol::kSixel;
      return *pictures_;
    case PictureSetting::kKitty:
      pictures_->protocol = PictureProtocol::kKitty;
      return *pictures_;
    case PictureSetting::kAsk:
      break;
  }
  winsize size{};
  const bool pixelsKnown =
      ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_xpixel > 0 && size.ws_ypixel > 0;
  std::string keys;
  *pictures_ = askForPictures(
      STDIN_FILENO, STDOUT_FILENO, !pixelsKnown,
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kPictureAnswersMs), keys);
  input_->unread(keys);
  input_->dropAnswers();  // an answer that came too late is no key either
  // The cells' size, from the text area's: it stays when the window changes its number of cells.
  if (pictures_->pixelWidth > 0 && pictures_->pixelHeight > 0 &&
      ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    answeredCellWidth_ = pictures_->pixelWidth / size.ws_col;
    answeredCellHeight_ = pictures_->pixelHeight / size.ws_row;
  }
  return *pictures_;
}

void TtyTerminal::drawPicture() {
  pictureDrawn_ = true;
  winsize size{};
  int cellWidth = 0;
  int cellHeight = 0;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    if (size.ws_xpixel > 0 && size.ws_ypixel > 0) {
      cellWidth = size.ws_xpixel / size.ws_col;
      cellHeight = size.ws_ypixel / size.ws_row;
    }
  }
  if (cellWidth <= 0 || cellHeight <= 0) {  // as the terminal said when it was asked
    cellWidth = answeredCellWidth_;
    cellHeight = answeredCellHeight_;
  }
  if (cellWidth <= 0 || cellHeight <= 0) {  // the PC's own cell, where the window says nothing
    cellWidth = 8;
    cellHeight = 16;
  }
  const Picture& picture = *picture_;
  const PicturePlace place =
      placePicture(pictures_->protocol, picture.width, picture.height, cellWidth, cellHeight);
  if (place.width <= 0) return;
  painter_->moveHomeForPicture(output_);
  if (pictures_->protocol == PictureProtocol::kKitty) {
    // One image at a time: one drawn before a resize or a stop is gone with its cells.
    output_ += kittyDeleteImages();
    output_ += kittyImage(picture.png, place.columns, place.rows);
  } else {
    const std::vector<std::uint8_t> colours = pictureColours(picture);
    output_ += sixelImage(scaleColours(colours, picture.width, picture.height, place.width,
                                       place.height, picture.cellWidth, picture.cellHeight),
                          place.width, place.height);
  }
}

void TtyTerminal::dropPicture() {
  if (pictureDrawn_ && pictures_->protocol == PictureProtocol::kKitty) {
    output_ += kittyDeleteImages();
  }
  picture_.reset();
  pictureDrawn_ = false;
  painter_->forgetScreen();  // every cell painted again, over what the picture covered
}

void TtyTerminal::handleResize() {
  TerminalSignals::takeResize();
  int lines = description_.height;
  int columns = description_.width;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    lines = size.ws_row;
    columns = size.ws_col;
  }
  const bool wasTooSmall = tooSmall_;
  tooSmall_ = lines < kRows || columns < kColumns;
  // Keys typed at the notice were meant for no screen: they are dropped, not acted on later.
  if (wasTooSmall && !tooSmall_ && interactive_) {
    input_->discard();
  }
  painter_->setTerminalSize(lines, columns);
  painter_->forgetScreen();
  pictureDrawn_ = false;
}

int TtyTerminal::readKey(const Screen& screen) {
  for (;;) {
    TerminalSignals::throwIfEnding();
    throwIfOutputLost(lost_);
    if (TerminalSignals::takeStop()) stopHere();
    if (TerminalSignals::takeContinued()) retake();
    if (TerminalSignals::takeResize()) handleResize();
    present(screen);
    if (tooSmall_) {  // no key is taken while the notice shows
      TerminalInput::waitForWake(wakePipe_.readEnd());
      continue;
    }
    if (const int k = input_->nextKey(); k != TerminalInput::kNoKeyYet) return k;
    input_->wait(wakePipe_.readEnd());
  }
}

void TtyTerminal::waitReady(int fd, short events, int timeoutMs) {
  TerminalSignals::throwIfEnding();
  throwIfOutputLost(lost_);
  if (handedOver_) {
    // The child has the terminal: a stop is its waiter's to pass on, with the terminal.
    TerminalInput::waitForWake(wakePipe_.readEnd(), fd, events, timeoutMs);
    TerminalSignals::throwIfEnding();
    return;
  }
  if (!stopInWait()) TerminalInput::waitForWake(wakePipe_.readEnd(), fd, events, timeoutMs);
  TerminalSignals::throwIfEnding();
  stopInWait();
}

bool TtyTerminal::waitReadyDroppingKeys(int fd, short events, int timeoutMs) {
  TerminalSignals::throwIfEnding();
  bool escape = false;
  if (!stopInWait()) escape = input_->waitDroppingKeys(wakePipe_.readEnd(), fd, events, timeoutMs);
  TerminalSignals::throwIfEnding();
  stopInWait();
  return !escape;
}

void TtyTerminal::dropTypedKeys() {
  if (interactive_) input_->discard();
}

void TtyTerminal::handOver(const Screen& screen) {
  present(screen);
  handedOver_ = true;
  if (!fullScreen_) return;
  // The child starts on a cleared screen of its own with the cursor hidden at the top left,
  // as the program left it, in the terminal's normal modes; the user's normal screen stays
  // untouched underneath.
  if (pictureDrawn_ && pictures_->protocol == PictureProtocol::kKitty) {
    output_ += kittyDeleteImages();
  }
  picture_.reset();
  pictureDrawn_ = false;
  painter_->handOver(false, output_);
  output_ += description_.keypadOff;
  send();
  if (modesTaken_) tcsetattr(ttyFd_, TCSANOW, &userModes_);
}

void TtyTerminal::takeBack() {
  handedOver_ = false;
  TerminalSignals::takeContinued();  // a stop while the child ran is mended here as well
  retake();
}

void TtyTerminal::retake() {
  if (!fullScreen_) return;
  // Once echo is off, the echo of keys typed meanwhile that the terminal has not sent yet is
  // dropped with them: what it did send comes before the next picture, whose clear covers it.
  // So one paint is enough.
  if (modesTaken_) tcsetattr(ttyFd_, TCSANOW, &programModes_);
  input_->keepTypedAheadDropPendingEcho();
  // A full-screen child has left the alternate screen and the keypad mode on its way out, and
  // a shell that had the terminal during a stop set its own modes and wrote its lines; the
  // next present clears what they left and paints every cell.
  enterFullScreen();
}

void TtyTerminal::stopHere() {
  if (fullScreen_) leaveFullScreen();
  // Keys typed before the stop stay for the program, and none is left for the shell to read as
  // a command of its own.
  if (interactive_) input_->keepTypedAheadDropPendingEcho();
  if (modesTaken_) tcsetattr(ttyFd_, TCSANOW, &userModes_);
  TerminalSignals::stopNow();
  TerminalSignals::takeContinued();  // the continue that ended the stop is answered here
  retake();
}

bool TtyTerminal::stopInWait() {
  if (!TerminalSignals::takeStop()) return false;
  stopHere();
  if (fullScreen_) {
    if (tooSmall_) {
      painter_->paintNotice(kSmallNotice, kSmallNoticeWayOut, output_);
    } else {
      painter_->paintLastAgain(output_);
      if (picture_) drawPicture();
    }
    send();
  }
  return true;
}

void TtyTerminal::leave(const Screen& screen) {
  if (!fullScreen_) return;
  restore();  // on a cleared screen where the terminal has no alternate screen
  painter_->paintRows(screen, output_);
  send();
  throwIfOutputLost(lost_);
}

}  // namespace veltrane
