// The signals the real terminal handles, and the restore after a crash: the only globals of the
// program, as a signal handler can reach nothing else.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <array>
#include <bitset>
#include <string_view>

#include "host/system/signals.h"

namespace veltrane {

class TerminalSignals {
 public:
  TerminalSignals() = default;
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // Every signal whose default action ends the program (Ctrl-C, hang-up, termination, quit, the
  // user's signals, timers, limits and the rest, crashes apart) is recorded and wakes the key
  // read with a byte on wakeFd, so that the program restores the terminal before it ends by
  // that signal; so are the resize signal, the continue signal (after a stop, whoever had the
  // terminal meanwhile may have changed its modes and its screen) and the stop signal
  // (SIGTSTP, sent from outside: Ctrl-Z is a key of the program), so that the program gives
  // the terminal back before it stops. A stop signal ignored by whoever started the program
  // stays ignored. A child's end or stop (SIGCHLD) wakes the waits too. A crash signal ends the
  // child noted by noteChild before the program ends by it.
  // install takes those a person, the terminal or the system sends at any time (Ctrl-C and the
  // other three a user ends a program with, hang-up, the resize, continue, stop and child
  // signals, the crashes); installTheRest the other ending signals (the user's, the timers',
  // the limits', the real-time ones, and the rest: most of the calls), which nothing sends a
  // program that has only just started: the real terminal takes them right after its first
  // picture, so that they do not hold it up; until then they are held, and one sent meanwhile
  // comes to its handler then. Once until uninstall.
  void install(int wakeFd);
  void installTheRest();
  // From now on a crash signal writes restoreBytes to fd and sets modes on it before the
  // program ends by that signal. restoreBytes beyond 256 bytes are left out.
  void armCrashRestore(int fd, const termios& modes, std::string_view restoreBytes);
  // Every handler as it was before install. Safe to call when nothing is installed.
  void uninstall();

  // Ends the program by that signal, the way it would have ended without a handler (or with
  // status 128 + signal, where the signal is blocked).
  [[noreturn]] static void endBySignal(int signal);
  // The ending signal received since install, or 0.
  static int pendingEnd();
  // Throws Interrupted when an ending signal was received: every wait of a terminal looks,
  // before and after it waits.
  static void throwIfEnding();
  // Whether the window changed size since the last call.
  static bool takeResize();
  // Whether the program was continued (after a stop, or by a stray SIGCONT) since the last call.
  static bool takeContinued();
  // Whether a stop signal came since the last call.
  static bool takeStop();
  // Stops the program as the stop signal would have without a handler, and returns once it is
  // continued; at once where the system drops the stop (for a process group that no shell of
  // its session could continue) or whoever started the program had it ignored.
  static void stopNow();
  // From now on the stop signals of a terminal (TSTP, TTIN, TTOU) are held, never acted on: for
  // a process about to give its terminal back for good, which then only ends, and which a
  // Ctrl-Z typed meanwhile would otherwise hold stopped on its way out.
  static void holdStops();

  // The child that runs now in a process group of its own (one at a time), and the terminal
  // whose foreground group it has (-1: none): a crash of the program kills that group and gives
  // the terminal's foreground back to the program's group before the program ends.
  static void noteChild(pid_t group, int terminalFd);
  static void forgetChild();

 private:
  void replace(int signal, const struct sigaction& action);
  // Sets the action where the signal had its default one; otherwise gives it back its own.
  void takeIfDefault(int signal, const struct sigaction& action);
  // Holds the signals installTheRest takes, and lets go of those it held.
  void holdTheRest();
  void releaseTheRest();

  std::array<struct sigaction, kSignalLimit> oldActions_;  // each set where replaced_ says
  std::bitset<kSignalLimit> replaced_;
  bool restInstalled_ = false;
  sigset_t restHeld_{};
  bool restIsHeld_ = false;
};

}  // namespace veltrane
