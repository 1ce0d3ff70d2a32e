/*
 * Runs a program on a pseudo-terminal and plays the terminal for it with libvterm. start forks the
 * child, which sets up its session and descriptors and then execs. No thread reads in the
 * background: output is taken in while the test waits, drains or types. Bytes go from the master
 * through readTerminal and feedTerminal into the emulator, whose cells, pen and cursor the queries
 * read. Keys go the other way, from the emulator's output buffer to the master, after pending
 * output has been read, so that they are encoded in the modes the program has set.
 */
#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "console/utf8.h"
#include "tests/support/picture.h"
#include "tests/support/piped_run.h"
#include "tests/support/text.h"

namespace veltrane::test_support {

namespace {

// Closes every descriptor from first on: in one call where the system has close_range.
void closeFrom(int first) {
#if defined(__linux__) || defined(__FreeBSD__)
  close_range(static_cast<unsigned>(first), ~0U, 0);
#else
  const long limit = sysconf(_SC_OPEN_MAX);
  // sysconf gives -1 when there is no fixed limit; 1024 is used then.
  for (int fd = first; fd < (limit > 0 ? limit : 1024); ++fd) close(fd);
#endif
}

// The longest single wait inside waitFor before its condition is tried again.
constexpr long kRecheckMs = 10;
constexpr std::size_t kRecentOutputSize = 16 * 1024;

// ANSI colour numbers (1 red, 4 blue) to the PC's (1 blue, 4 red); the table is its own inverse.
constexpr std::array<std::uint8_t, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

// Gives -1 for the terminal's default colour, else the palette number. The default is tested first
// because libvterm marks it with a flag beside the colour's type, so a default colour can be an
// indexed one as well.
int paletteIndex(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return 256;  // a direct colour: never sent by the program
}

// Builds the environment from an empty list instead of copying the test's own, so that a TERM,
// NO_COLOR or locale set there does not change the screens. A variable with a null fallback is
// left out when it is not set.
std::vector<std::string> environmentFor(const Launch& launch) {
  std::vector<std::string> environment;
  const auto inherit = [&environment](const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr) value = fallback;
    if (value != nullptr) environment.push_back(std::string(name) + "=" + value);
  };
  inherit("PATH", "/usr/bin:/bin");
  inherit("HOME", "/");
  inherit("ASAN_OPTIONS", nullptr);
  inherit("UBSAN_OPTIONS", nullptr);
  inherit("LSAN_OPTIONS", nullptr);
  const std::string locale = launch.rendition.utf8 ? "C.UTF-8" : "C";
  environment.push_back("LANG=" + locale);
  environment.push_back("LC_ALL=" + locale);
  if (launch.term) environment.push_back("TERM=" + *launch.term);
  for (const std::string& entry : launch.environment) {
    // The name keeps its '=', so that an entry TERM=x replaces TERM=... and leaves TERMINFO=...
    // alone. Erasing first keeps the name from appearing twice, where the program might take the
    // earlier value.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(environment, [&name](const std::string& e) { return e.starts_with(name); });
    environment.push_back(entry);
  }
  return environment;
}

// The pointers lead into the strings, so texts must outlive them unchanged. execve finds the end
// of the list by the null pointer.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Writes the bytes to a blocking descriptor (none when fd is -1), up to an error.
void writeAll(int fd, std::string_view bytes) {
  while (fd >= 0 && !bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// In the child, after fork: as a shell with job control starts a job, the program goes into a
// process group of its own, made the terminal's foreground group, and this process stays as
// the session's leader until the program has ended, then ends as it did. It sends the
// program's process id on pidFd; only the program returns.
void startAsJob(int slave, int pidFd) {
  const pid_t program = fork();
  // _exit and not exit: a forked copy must not run the test's exit handlers or write its buffered
  // output a second time.
  if (program < 0) _exit(126);
  if (program == 0) {
    setpgid(0, 0);
    // A process outside the foreground group that sets it is stopped unless it holds SIGTTOU
    // back; the program gets every signal unblocked again before it starts.
    sigset_t hold;
    sigemptyset(&hold);
    sigaddset(&hold, SIGTTOU);
    sigprocmask(SIG_BLOCK, &hold, nullptr);
    tcsetpgrp(slave, getpid());
    return;
  }
  setpgid(program, program);  // on both sides, as a shell does, so that neither waits
  [[maybe_unused]] const ssize_t sent = write(pidFd, &program, sizeof program);
  closeFrom(0);
  int status = 0;
  while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  const int signal = WTERMSIG(status);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  ::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Dying of the same signal lets reap report the job as if the program itself had been waited
  // for. The _exit below is for a signal that does not end this process.
  raise(signal);
  _exit(128 + signal);
}

// In the child, between fork and exec: the pseudo-terminal becomes the controlling terminal
// and standard output; signals and limits as a fresh login would have them. Never returns.
[[noreturn]] void becomeProgram(const Launch& launch, int slave, int errorFd, int inputFd,
                                int pidFd, char* const* argv, char* const* envp) {
  // setsid first: a process can take a controlling terminal only as the leader of a session that
  // has none yet. A freshly forked child leads no process group, which setsid needs.
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  if (launch.asJob) startAsJob(slave, pidFd);
  int input = slave;
  if (launch.input == Launch::Input::kNull) input = open("/dev/null", O_RDONLY);
  if (launch.input == Launch::Input::kPipe) input = inputFd;
  dup2(input, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  dup2(launch.errorOutput == Launch::ErrorOutput::kTerminal ? slave : errorFd, STDERR_FILENO);
  // Standard input, output and error are in place by now, so the originals can go, together with
  // whatever else the test process had open.
  closeFrom(3);
  if (launch.input == Launch::Input::kClosed) close(STDIN_FILENO);
  // Ignored signals stay ignored across exec, and the PtySession constructor ignores SIGPIPE;
  // without this loop the program would start with it ignored.
  for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  // The signal mask survives exec too; this also releases the SIGTTOU that startAsJob blocked.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit noCore{0, 0};  // SIGQUIT and SIGABRT would otherwise leave core files behind
  setrlimit(RLIMIT_CORE, &noCore);
  for (const auto& [resource, value] : launch.limits) {
    // Soft and hard limit are the same, so an unprivileged program cannot raise its limit again.
    const rlimit limit{value, value};
    if (setrlimit(resource, &limit) != 0) _exit(126);
  }
  if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0) _exit(126);
  execve(launch.program.c_str(), argv, envp);
  // Reached only when execve fails. 127 is what a shell gives for a command it cannot find; failed
  // setup steps give 126, so a test can tell the two apart.
  _exit(127);
}

}  // namespace

// O_NOCTTY keeps the test process from gaining the terminal as its own controlling terminal. On
// success the caller owns both descriptors; on failure master is -1 and nothing is left open.
bool openPseudoTerminal(int& master, int& slave, const winsize& size) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return false;
  const char* name = nullptr;
  // The slave can be opened only after grantpt and unlockpt have succeeded; the order of the
  // conditions keeps to that.
  if (grantpt(master) != 0 || unlockpt(master) != 0 || (name = ptsname(master)) == nullptr ||
      (slave = open(name, O_RDWR | O_NOCTTY)) < 0) {
    close(master);
    master = -1;
    return false;
  }
  // The size is set before a program runs on the terminal, so the first size it asks for is the
  // right one.
  ioctl(slave, TIOCSWINSZ, &size);
  return true;
}

// to_string writes six decimals, for example "exit status 0, cpu 0.010000 s".
std::string describe(const ExitStatus& status) {
  std::string text = status.exited ? "exit status " + std::to_string(status.code)
                                   : "killed by signal " + std::to_string(status.code) + " (" +
                                         strsignal(status.code) + ")";
  return text + ", cpu " + std::to_string(status.cpuSeconds) + " s";
}

// Packs a cell into a PC attribute byte: foreground in bits 0-3, background in bits 4-6, blink in
// bit 7. Palette colour 9 (bright red) on 4 (blue) gives kPcColour[1] | 8 = 12 on kPcColour[4] =
// 1, so 0x1C. Default colours count as 7 on 0, which is 0x07.
std::uint8_t pcAttribute(const TerminalCell& cell) {
  int foreground = 7;
  if (cell.foreground >= 0) {
    foreground = kPcColour[static_cast<std::size_t>(cell.foreground & 7)] |
                 ((cell.foreground & 8) != 0 ? 8 : 0);
  }
  if (cell.bold) foreground |= 8;
  int background =
      cell.background >= 0 ? kPcColour[static_cast<std::size_t>(cell.background & 7)] : 0;
  if (cell.reverse) {  // how a terminal without colours shows a coloured background
    // Done after bold has been added, so the bright bit is cut off here: a background has only
    // three bits. Default colours in reverse, 7 on 0, become 0x70.
    const int shownBackground = foreground & 7;
    foreground = background;
    background = shownBackground;
  }
  return static_cast<std::uint8_t>(foreground | (background << 4) | (cell.blink ? 0x80 : 0));
}

PtySession::PtySession(const Launch& launch)
    : rendition_(launch.rendition),
      rows_(launch.rows),
      columns_(launch.columns),
      watched_(launch.watchedOutput) {
  // A program that ended early must fail the test, not end it by a write to its input.
  ::signal(SIGPIPE, SIG_IGN);
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, launch.rendition.utf8 ? 1 : 0);
  vtermScreen_ = vterm_obtain_screen(vterm_);
  // libvterm keeps the pointer and not a copy of the table, so the table must live as long as the
  // emulator; hence static.
  static const VTermScreenCallbacks callbacks = {.damage = nullptr,
                                                 .moverect = nullptr,
                                                 .movecursor = nullptr,
                                                 .settermprop = &PtySession::onTermProp,
                                                 .bell = nullptr,
                                                 .resize = nullptr,
                                                 .sb_pushline = nullptr,
                                                 .sb_popline = nullptr};
  vterm_screen_set_callbacks(vtermScreen_, &callbacks, this);
  // The emulator refuses a switch to the alternate screen while it has no buffer for one, and
  // onTermProp would then never hear of it.
  vterm_screen_enable_altscreen(vtermScreen_, 1);
  vterm_screen_reset(vtermScreen_, 1);
  start(launch);
}

PtySession::~PtySession() {
  if (pid_ > 0) {
    // The program leads its own process group: whatever it started goes with it (and the
    // stand-in shell of a job ends once the program has).
    kill(-pid_, SIGKILL);
    // Once exit_ is set, reap has already collected the child and there is nothing left to wait
    // for.
    if (!exit_) waitpid(waitedFor_, nullptr, 0);
  }
  for (int fd : {master_, slave_, errorFd_, inputFd_, pidFd_}) {
    if (fd >= 0) close(fd);
  }
  vterm_free(vterm_);
}

// The emulator's callback; user is the session passed to vterm_screen_set_callbacks. Only the
// alternate screen is followed here: the cursor's visibility is read from the bytes by
// feedTerminal and controlSequence.
int PtySession::onTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* session = static_cast<PtySession*>(user);
  if (prop == VTERM_PROP_ALTSCREEN) session->alternateScreen_ = value->boolean != 0;
  return 1;
}

void PtySession::start(const Launch& launch) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  if (!openPseudoTerminal(master_, slave_, size)) {
    throw std::runtime_error("no pseudo-terminal could be opened");
  }
  // Read before the fork, while no program has touched the terminal: the checks of restored modes
  // compare against this state.
  tcgetattr(slave_, &initialModes_);
  std::array<int, 2> errorPipe{};
  std::array<int, 2> inputPipe{-1, -1};
  if (!openPipe(errorPipe.data()) ||
      (launch.input == Launch::Input::kPipe && !openPipe(inputPipe.data()))) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> arguments{launch.program};
  arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<std::string> environment = environmentFor(launch);
  // Both lists are built before the fork, so that the child need not allocate memory between fork
  // and exec.
  const std::vector<char*> argv = pointersTo(arguments);
  const std::vector<char*> envp = pointersTo(environment);

  std::array<int, 2> pidPipe{-1, -1};
  if (launch.asJob && !openPipe(pidPipe.data())) {
    throw std::runtime_error("pipe failed");
  }

  waitedFor_ = fork();
  if (waitedFor_ < 0) throw std::runtime_error("fork failed");
  if (waitedFor_ == 0) {
    becomeProgram(launch, slave_, errorPipe[1], inputPipe[0], pidPipe[1], argv.data(), envp.data());
  }
  // Two ids: pid_ is the program, which gets the signals and is looked up in /proc; waitedFor_ is
  // this process's own child, the one it can wait for. They differ only for a job.
  pid_ = waitedFor_;
  if (launch.asJob) {
    // This copy of the write end must be closed before the read: if the child died without sending
    // an id, the read would otherwise wait forever instead of seeing end of file.
    close(pidPipe[1]);
    pid_t program = -1;
    const ssize_t got = read(pidPipe[0], &program, sizeof program);
    close(pidPipe[0]);
    if (got != sizeof program) throw std::runtime_error("the job did not start");
    pid_ = program;
  }

  // End of file on the error pipe comes only once each write end is closed, this one included.
  close(errorPipe[1]);
  errorFd_ = errorPipe[0];
  if (inputPipe[0] >= 0) close(inputPipe[0]);
  // Stays -1 unless the program's input is a pipe; writeInput then writes nothing.
  inputFd_ = inputPipe[1];
  // The readers go on until nothing is left, which would hang on a blocking descriptor. slave_
  // stays open here, so the modes can still be read after the program's end.
  setNonBlocking(master_);
  setNonBlocking(errorFd_);
#if defined(SYS_pidfd_open)
  // A pidfd becomes readable when the process ends, so one poll waits for output and exit
  // together. If the call fails, it gives -1 and pump looks every 10 ms instead.
  pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, waitedFor_, 0));
#endif
}

void PtySession::typeText(std::string_view utf8) {
  readWrittenOutput();
  for (const char32_t point : decodeUtf8(utf8)) {
    // Carriage return and line feed each press Enter, so "\r\n" presses it twice.
    if (point == U'\r' || point == U'\n') {
      vterm_keyboard_key(vterm_, VTERM_KEY_ENTER, VTERM_MOD_NONE);
    } else if (point == U'\t') {
      vterm_keyboard_key(vterm_, VTERM_KEY_TAB, VTERM_MOD_NONE);
    } else if (point == U'\x1b') {
      vterm_keyboard_key(vterm_, VTERM_KEY_ESCAPE, VTERM_MOD_NONE);
    } else {
      vterm_keyboard_unichar(vterm_, point, VTERM_MOD_NONE);
    }
    flushKeyboard();  // the emulator keeps only 64 bytes of keys: the rest would be lost
  }
}

void PtySession::typeKey(VTermKey key, VTermModifier modifier) {
  readWrittenOutput();
  vterm_keyboard_key(vterm_, key, modifier);
  flushKeyboard();
}

void PtySession::typeFunctionKey(int number) {
  // The emulator numbers its function keys upwards from VTERM_KEY_FUNCTION_0, so 10 is F10.
  typeKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION_0 + number));
}

void PtySession::typeControl(char letter) {
  readWrittenOutput();
  // The emulator makes the control byte from the letter: 'c' becomes 0x03.
  vterm_keyboard_unichar(vterm_, static_cast<std::uint32_t>(letter), VTERM_MOD_CTRL);
  flushKeyboard();
}

// Goes past the emulator's key encoding, so the terminal gets exactly these bytes.
void PtySession::sendBytes(std::string_view bytes) {
  readWrittenOutput();
  writeToTerminal(bytes);
}

void PtySession::readWrittenOutput() {
  const std::size_t before = bytesReceived_;
  // The bound matters for a program that writes without pause: reading until nothing is left might
  // never end.
  while (bytesReceived_ - before < kMostReadBeforeTyping && readTerminal()) {
  }
}

void PtySession::writeInput(std::string_view bytes) { writeAll(inputFd_, bytes); }

void PtySession::closeInput() {
  if (inputFd_ >= 0) close(inputFd_);
  // Set to -1 so that a second call and the destructor do not close a number that may belong to
  // another file by then.
  inputFd_ = -1;
}

void PtySession::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  // The emulator changes before the ioctl, which sends SIGWINCH: the program's redraw then meets a
  // screen of the new size.
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::sendSignal(int signal) {
  if (running()) kill(pid_, signal);
}

void PtySession::sendSignalToGroup(int signal) {
  // A negative id addresses the whole process group. The program leads one in both cases: by
  // setsid, or by setpgid when it runs as a job.
  if (running()) kill(-pid_, signal);
}

void PtySession::setModes(const termios& modes) {
  if (slave_ >= 0) tcsetattr(slave_, TCSANOW, &modes);
}

// Written on the slave side, so the bytes pass the terminal driver and come out of the master
// among the program's own.
void PtySession::writeAsAnotherProgram(std::string_view bytes) { writeAll(slave_, bytes); }

// Closing the master hangs up the program's terminal, as closing a terminal window does. With both
// descriptors at -1, later reads and writes of the terminal do nothing.
void PtySession::closeTerminal() {
  for (int* fd : {&master_, &slave_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

bool PtySession::waitFor(const std::function<bool()>& condition, Milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (condition()) return true;
    const auto left =
        std::chrono::duration_cast<Milliseconds>(end - std::chrono::steady_clock::now());
    // What is left is cut to whole milliseconds, so 0.4 ms counts as none. The condition is tried
    // once more, since time has passed since the last try.
    if (left.count() <= 0) return condition();
    // Some conditions change without output (input read, the program's state): look again soon.
    pump(static_cast<int>(std::min<long>(left.count() + 1, kRecheckMs)));
  }
}

bool PtySession::waitForText(std::string_view utf8, Milliseconds deadline) {
  return waitFor([&] { return contains(utf8); }, deadline);
}

bool PtySession::waitForRow(int row, std::string_view utf8, Milliseconds deadline) {
  return waitFor([&] { return rowText(row).find(utf8) != std::string::npos; }, deadline);
}

// Quiet is counted from this call at the earliest: with quiet at 100 ms, a silent program takes
// 100 ms, and one that writes after 80 ms takes about 180. Only terminal output counts, not
// standard error.
bool PtySession::waitForQuiet(Milliseconds quiet, Milliseconds deadline) {
  std::size_t seen = bytesReceived_;
  auto changed = std::chrono::steady_clock::now();
  return waitFor(
      [&] {
        const auto now = std::chrono::steady_clock::now();
        if (bytesReceived_ != seen) {
          seen = bytesReceived_;
          changed = now;
        }
        return now - changed >= quiet;
      },
      deadline);
}

std::optional<ExitStatus> PtySession::waitForExit(Milliseconds deadline) {
  waitFor([this] { return exit_.has_value(); }, deadline);
  // The exit can be noticed while the last output still waits in the terminal or the error pipe;
  // this takes it in. After a timeout the result is empty.
  drain();
  return exit_;
}

void PtySession::drain() {
  while (pump(0)) {
  }
}

// One round: waits up to timeoutMs for terminal output, error output or the program's end, and
// tells whether something came. drain calls it until it gives false, so a source that is finished
// must not go on reporting.
bool PtySession::pump(int timeoutMs) {
  std::array<pollfd, 3> fds{};
  std::size_t count = 0;
  // A pidfd stays readable once the process has ended. Left in the list after exit_ is set, it
  // would keep drain going forever.
  for (const int fd : {master_, errorFd_, exit_ ? -1 : pidFd_}) {
    if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
  }
  if (pidFd_ < 0 && !exit_) timeoutMs = std::min(timeoutMs, 10);  // no pidfd: look often
  const int ready = poll(fds.data(), count, timeoutMs);
  bool arrived = false;
  if (ready > 0) {
    for (std::size_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == master_) arrived |= readTerminal();
      if (fds[i].fd == errorFd_) {
        readErrorOutput();
        arrived = true;
      }
      if (fds[i].fd == pidFd_) arrived = true;
    }
  }
  if (!exit_) {
    reap();
    // Counts as an arrival, so that drain goes round once more after the exit is known.
    if (exit_) arrived = true;
  }
  return arrived;
}

// Makes one successful read of at most readSize_ bytes, and gives false when nothing waits, at the
// end or on an error.
bool PtySession::readTerminal() {
  std::array<char, 4096> buffer{};
  const std::size_t size = std::min(readSize_, buffer.size());
  for (;;) {
    if (master_ < 0) return false;
    const ssize_t count = read(master_, buffer.data(), size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    const std::string_view bytes(buffer.data(), static_cast<std::size_t>(count));
    last_ = std::chrono::steady_clock::now();
    if (!first_) first_ = last_;
    if (holding_) {
      // Held bytes do not reach the emulator yet; replayHeldOutput feeds them later, each read
      // with the time it came.
      held_.push_back({std::string(bytes), *last_});
    } else {
      feedTerminal(bytes);
    }
    // Counted for held output too, so waitForQuiet works while the screen stands still.
    bytesReceived_ += bytes.size();
    recentOutput_.append(bytes);
    if (!watched_.empty() && !watchedSeen_) {
      // The new bytes, with what came before them that a text across the boundary needs.
      const std::size_t look = std::min(recentOutput_.size(), bytes.size() + watched_.size() - 1);
      watchedSeen_ = recentOutput_.find(watched_, recentOutput_.size() - look) != std::string::npos;
    }
    // Trimmed only after the search, so the new bytes are searched before older ones are dropped.
    if (recentOutput_.size() > kRecentOutputSize) {
      recentOutput_.erase(0, recentOutput_.size() - kRecentOutputSize);
    }
    if (!holding_) flushKeyboard();  // the terminal's answers to the program's questions, if any
    return true;
  }
}

// Feeds the held reads one by one, going on where the last call stopped, and gives the arrival
// time of the read after which the condition first held. The condition is not tried before a read
// has been fed; with none left the result is empty.
std::optional<std::chrono::steady_clock::time_point> PtySession::replayHeldOutput(
    const std::function<bool()>& condition) {
  while (replayed_ < held_.size()) {
    const HeldRead& read = held_[replayed_++];
    feedTerminal(read.bytes);
    flushKeyboard();
    if (condition()) return read.came;
  }
  return std::nullopt;
}

void PtySession::readErrorOutput() {
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t count = read(errorFd_, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count > 0) {
      errorOutput_.append(buffer.data(), static_cast<std::size_t>(count));
      continue;
    }
    if (count == 0) {  // every writer has gone
      close(errorFd_);
      // Takes the pipe out of pump's list, where a pipe at its end would be ready each time and
      // drain would not finish.
      errorFd_ = -1;
    }
    return;
  }
}

void PtySession::reap() {
  int status = 0;
  rusage usage{};
  if (wait4(waitedFor_, &status, WNOHANG, &usage) != waitedFor_) return;
  ExitStatus result;
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
  };
  result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  exit_ = result;
}

// Splits the output into plain text, whole UTF-8 characters and control sequences, so that
// controlSequence can look at each sequence before the emulator gets it. A read may end in the
// middle of one, so the state is kept in members between calls: "\x1b[?2" in one read and "5l" in
// the next still hide the cursor.
void PtySession::feedTerminal(std::string_view bytes) {
  std::string text;  // plain bytes, fed in one piece before the next sequence
  const auto feedText = [this, &text] {
    vterm_input_write(vterm_, text.data(), text.size());
    text.clear();
  };
  for (const char byte : bytes) {
    if (scan_ == Scan::kEscape && byte != '[') {  // not a control sequence: as it came
      if (byte == 'c') cursorVisible_ = true;     // a full reset
      // The escape held back goes to the text, and the byte after it is then handled as plain text
      // below; a second escape there starts a new sequence.
      text += sequence_;
      scan_ = Scan::kText;
    }
    const auto code = static_cast<unsigned char>(byte);
    if (scan_ == Scan::kText && stillToCome_ > 0) {
      if (code >= 0x80 && code < 0xC0) {
        unfinished_ += byte;
        // Only a complete character is passed on. For the full block, E2 96 88, the first byte
        // sets stillToCome_ to 2, the next makes it 1, and the last makes it 0.
        if (--stillToCome_ == 0) text += unfinished_;
        continue;
      }
      // The character was broken off. Before a control byte a replacement character (U+FFFD)
      // stands for it; before other bytes its bytes go on as they came. The byte that broke it is
      // then handled below.
      text += code < 0x20 ? std::string("\xef\xbf\xbd") : unfinished_;
      stillToCome_ = 0;
    }
    if (scan_ == Scan::kText && code >= 0xC0 && code < 0xF8) {
      unfinished_ = byte;
      stillToCome_ = code < 0xE0 ? 1 : code < 0xF0 ? 2 : 3;
      continue;
    }
    switch (scan_) {
      case Scan::kText:
        if (byte == '\x1b') {
          // Text from before the sequence must reach the emulator first, or it would be drawn in
          // the colours or at the place the sequence sets.
          feedText();
          sequence_ = byte;
          scan_ = Scan::kEscape;
        } else {
          text += byte;
        }
        break;
      case Scan::kEscape:
        sequence_ += byte;
        scan_ = Scan::kControlSequence;
        break;
      case Scan::kControlSequence:
        sequence_ += byte;
        if (byte >= 0x40 && byte <= 0x7E) {  // the final byte
          controlSequence(sequence_);
          scan_ = Scan::kText;
        } else if (sequence_.size() > 64) {  // no sequence of the program is this long
          text += sequence_;
          scan_ = Scan::kText;
        }
        break;
    }
  }
  // Shows the plain text now; an unfinished character or sequence stays in the members for the
  // next call.
  feedText();
}

void PtySession::controlSequence(const std::string& sequence) {
  const char final = sequence.back();
  // Cuts off the two leading bytes and the final one: "\x1b[?25l" has 6 bytes, so substr(2, 3)
  // gives "?25".
  const std::string parameters = sequence.substr(2, sequence.size() - 3);
  if ((final == 'h' || final == 'l') && parameters.starts_with('?')) {
    std::istringstream modes(parameters.substr(1));
    for (std::string mode; std::getline(modes, mode, ';');) {
      // One sequence may set several modes, as "?7;25h" does, so each number in the list is looked
      // at.
      if (mode == "25") cursorVisible_ = final == 'h';
    }
    // Being on the alternate screen already, the emulator does not get the switch again; the
    // cursor position it saved at the first switch is kept for the way back.
    if (parameters == "?1049" && final == 'h' && alternateScreen_) {
      vterm_input_write(vterm_, "\x1b[2J", 4);  // what is left of it: the screen cleared
      return;
    }
  }
  vterm_input_write(vterm_, sequence.data(), sequence.size());
}

// Sends on what the emulator has for the program, both keys and its answers to queries, until its
// buffer is empty.
void PtySession::flushKeyboard() {
  std::array<char, 4096> buffer{};
  for (;;) {
    const std::size_t count = vterm_output_read(vterm_, buffer.data(), buffer.size());
    if (count == 0) return;
    writeToTerminal(std::string_view(buffer.data(), count));
  }
}

// Gives up without an error when the program has ended, the terminal fails or kDeadline has
// passed; the test then sees it in what the screen lacks.
void PtySession::writeToTerminal(std::string_view bytes) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (master_ >= 0 && !bytes.empty()) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR) return;
    // pump does not run during this loop, so the exit is looked for here; otherwise writing to a
    // program that has ended could last the whole deadline.
    if (!exit_) reap();
    if (exit_ || std::chrono::steady_clock::now() > end) return;  // nobody reads any more
    // The program's input is full: keep reading its output so that it can go on.
    pollfd fd{master_, POLLIN | POLLOUT, 0};
    if (poll(&fd, 1, 100) > 0 && (fd.revents & POLLIN) != 0) readTerminal();
  }
}

TerminalCell PtySession::cell(int row, int column) const {
  VTermScreenCell raw{};
  TerminalCell result;
  // A position outside the screen gives the default cell.
  if (vterm_screen_get_cell(vtermScreen_, VTermPos{row, column}, &raw) == 0) return result;
  // An empty cell has no character and counts as a blank. Only the first code point is taken,
  // without combining marks.
  result.glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
  result.foreground = paletteIndex(raw.fg, true);
  result.background = paletteIndex(raw.bg, false);
  result.bold = raw.attrs.bold != 0;
  result.blink = raw.attrs.blink != 0;
  result.reverse = raw.attrs.reverse != 0;
  result.underline = raw.attrs.underline != 0;
  return result;
}

// Trailing blanks are cut off, so a search for text that ends in spaces fails at the end of a row.
std::string PtySession::rowText(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) appendUtf8(text, cell(row, column).glyph);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string PtySession::screenText() const {
  std::string text;
  for (int row = 0; row < rows_; ++row) text += rowText(row) + "\n";
  return text;
}

bool PtySession::contains(std::string_view utf8) const {
  for (int row = 0; row < rows_; ++row) {
    // Rows are searched one at a time, so text that wraps onto the next row is not found.
    if (rowText(row).find(utf8) != std::string::npos) return true;
  }
  return false;
}

Cursor PtySession::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return {position.row, position.col, cursorVisible_};
}

// The attributes the next character would be drawn with, not those of a cell: this shows what the
// program leaves behind for the shell.
Pen PtySession::pen() const {
  VTermState* state = vterm_obtain_state(vterm_);
  const auto value = [state](VTermAttr attr) {
    VTermValue result{};
    vterm_state_get_penattr(state, attr, &result);
    return result;
  };
  Pen result;
  VTermValue foreground = value(VTERM_ATTR_FOREGROUND);
  VTermValue background = value(VTERM_ATTR_BACKGROUND);
  result.defaultForeground = VTERM_COLOR_IS_DEFAULT_FG(&foreground.color);
  result.defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&background.color);
  result.bold = value(VTERM_ATTR_BOLD).boolean != 0;
  result.blink = value(VTERM_ATTR_BLINK).boolean != 0;
  result.reverse = value(VTERM_ATTR_REVERSE).boolean != 0;
  return result;
}

// Finds the mode by pressing Up and looking at how the emulator encodes it: ESC O A in application
// mode, ESC [ A otherwise. Older bytes are flushed first, so that the buffer holds this key alone,
// and it is read here instead of being sent to the program.
bool PtySession::applicationCursorKeys() {
  flushKeyboard();
  vterm_keyboard_key(vterm_, VTERM_KEY_UP, VTERM_MOD_NONE);
  std::array<char, 16> buffer{};
  const std::size_t count = vterm_output_read(vterm_, buffer.data(), buffer.size());
  return std::string_view(buffer.data(), count) == "\x1bOA";
}

std::string PtySession::picture() const {
  const Cursor at = cursor();
  return drawPicture(
      rows_, columns_,
      [this](int row, int column) {
        const TerminalCell shown = cell(row, column);
        // A blank in a bright background, which no PC background is, shows
        // as a bright block does.
        if (shown.glyph == U' ' && shown.background >= 8 && shown.background < 16 &&
            !shown.reverse && !shown.underline) {
          // Background 9 gives kPcColour[1] | 8 = 12, a bright red block. pcAttribute would keep
          // only three bits of the background and show a dark red blank.
          return PictureCell{U'\u2588',
                             static_cast<std::uint8_t>(
                                 kPcColour[static_cast<std::size_t>(shown.background & 7)] | 8)};
        }
        // So does a bold blank in reverse video: its foreground, bright, fills it.
        if (shown.glyph == U' ' && shown.reverse && shown.bold && !shown.underline) {
          const int foreground =
              shown.foreground >= 0 ? kPcColour[static_cast<std::size_t>(shown.foreground & 7)] : 7;
          return PictureCell{U'\u2588', static_cast<std::uint8_t>(foreground | 8)};
        }
        return PictureCell{shown.glyph, pcAttribute(shown), shown.underline};
      },
      {at.row, at.column, at.visible});
}

termios PtySession::modes() const {
  termios result{};
  // The master stands in when the slave is closed. After closeTerminal both are -1, the call fails
  // and the zeroed modes are returned.
  tcgetattr(slave_ >= 0 ? slave_ : master_, &result);
  return result;
}

int PtySession::unreadInput() const {
  int count = 0;
  // Asked on the slave, where the program's input waits; 0 once the terminal has been closed.
  if (slave_ >= 0) ioctl(slave_, FIONREAD, &count);
  return count;
}

ProcessState PtySession::processState() const {
  ProcessState result;
  const std::string directory = "/proc/" + std::to_string(pid_) + "/";
  std::ifstream stat(directory + "stat");
  std::string line;
  std::getline(stat, line);
  // The program's name stands in parentheses and may hold spaces and ')' itself, so the last ')'
  // is the one that ends it. In "42 (a) b) S 1" it is at index 8, the state at 10 and the next
  // field at 12.
  if (const std::size_t end = line.rfind(')'); end != std::string::npos && end + 2 < line.size()) {
    result.state = line[end + 2];
    // After the name: state, then ten numbers, then the user and system time in ticks.
    std::istringstream fields(line.substr(end + 4));
    std::string skipped;
    for (int i = 0; i < 10; ++i) fields >> skipped;
    long user = 0;
    long system = 0;
    if (fields >> user >> system) {
      result.cpuSeconds =
          static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
  }
  std::ifstream status(directory + "status");
  while (std::getline(status, line)) {
    // Matching from the start of the line keeps out nonvoluntary_ctxt_switches; the name with its
    // colon is 24 characters long.
    if (line.starts_with("voluntary_ctxt_switches:"))
      result.voluntarySwitches = std::stol(line.substr(24));
  }
  std::ifstream statm(directory + "statm");
  long size = 0;
  if (statm >> size >> result.residentPages) return result;
  // A failed read would leave 0, which looks like a measurement; -1 says that there is none.
  result.residentPages = -1;
  return result;
}

bool PtySession::groupStopped() const {
  bool stopped = false;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) continue;
    // After the name: the state, the parent and the process group.
    std::istringstream fields(line.substr(end + 1));
    char state = '?';
    pid_t parent = 0;
    pid_t group = 0;
    if (!(fields >> state >> parent >> group) || group != pid_) continue;
    if (state != 'T') return false;
    stopped = true;
  }
  return stopped;
}

// Shows what has been read so far and reads nothing more, so wait or drain before calling it.
std::string PtySession::report() const {
  std::string text = "screen:\n" + screenText();
  text += "standard error:\n" + errorOutput_ + "\n";
  text += exit_ ? describe(*exit_) : std::string("still running");
  return text + "\n";
}

}  // namespace veltrane::test_support
