// Starting another program and waiting for it to end: the one place where this system starts a
// process. The child starts with every signal at its default and none blocked, whatever the
// program ignores, handles or blocks at the moment; ChildEnvironment gives it a search path that
// never leads into the current directory. Starting a child takes no memory from the heap, so a
// caller that prepares its arguments and environment once can start children without
// allocating.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// The search path a child gets: first (when it is an absolute directory without a colon, which
// a search path cannot hold), then every absolute entry of path (null when PATH is unset: the
// system's default path). Empty, "." and other relative entries go, so the current directory
// is never searched; when nothing is left the system's default path is used.
std::string childSearchPath(const char* path, const std::string& first = {});

// The program of that name in the first directory of the search path (a childSearchPath) that
// holds one: a regular file this program may execute. Empty when none does.
std::string findProgram(std::string_view name, std::string_view searchPath);

// A copy of an environment for children, with its PATH replaced by childSearchPath (a second
// PATH is dropped: it would leave the choice to the child), held ready to be handed to
// startChild.
class ChildEnvironment {
 public:
  // From this program's own environment.
  explicit ChildEnvironment(const std::string& firstInPath = {});
  ChildEnvironment(const char* const* environment, const std::string& firstInPath);
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;

  const std::vector<std::string>& entries() const { return entries_; }
  // The entries as "NAME=value" strings, ending in a null pointer.
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

// Where one of the child's standard streams (descriptors 0, 1 and 2) leads.
struct ChildStream {
  static constexpr int kInherited = -1;  // the program's own
  static constexpr int kDiscarded = -2;  // /dev/null
  // kInherited, kDiscarded, or a descriptor of the program that the child gets in its place
  // (the child gets a copy; the caller closes its own when it no longer needs it).
  int from = kInherited;
};

struct ChildOptions {
  ChildStream input;
  ChildStream output;
  ChildStream error;
  // In a process group of its own, so that the child and everything it starts (each stage of
  // a shell's pipeline) can be stopped together.
  bool ownProcessGroup = false;
  // For a child that takes over the terminal: in a process group of its own, made the
  // terminal's foreground group while it runs, as a shell with job control runs a job. Ctrl-C
  // and Ctrl-\ typed then end only the child, and a signal sent to the program is the
  // program's own, to pass on (see ChildLauncher).
  bool holdsTheTerminal = false;
};

// One child process, from its start until it has been waited for. While it runs SIGCHLD has
// an action that lets its status be collected (the default, where the program ignored it);
// the program's action comes back exactly once it has been waited for. A child still running
// when the object goes is waited for then, so end its input first (close the pipe to it) to
// let it end. A child of a process group of its own is noted with TerminalSignals, so that a
// crash of the program ends the group too.
class ChildProcess {
 public:
  // How long a child asked to end (when the program is) may take before it is killed, and one
  // asked to stop before it is stopped.
  static constexpr std::chrono::milliseconds kGrace{1000};
  // How often a child is looked at where the system cannot tell when it ends (no endedFd).
  static constexpr int kLookAgainMs = 20;

  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program at that path (not searched for) with the arguments (the first is its
  // name) and the environment, both ending in a null pointer. False when it could not be
  // started, or when this object already holds a child.
  bool start(const char* program, char* const* arguments, char* const* environment,
             const ChildOptions& options = {});
  // Waits until the child has ended (a wait interrupted by a signal is taken up again) and
  // returns its wait status; nothing when no child was started or the wait failed.
  std::optional<int> wait();
  bool running() const { return child_ > 0; }
  // A descriptor that polls readable once the child has ended, for waiting on it together with
  // other things, opened on first asking; -1 where the system has none (then only wait serves)
  // or no child runs.
  int endedFd();
  // The child's wait status if it has ended, collected without waiting; nothing while it runs
  // (or when it cannot be collected: then running() is false).
  std::optional<int> collectIfEnded();
  // Like collectIfEnded, and also the status of a child that has stopped since the last look
  // (WIFSTOPPED), which goes on running.
  std::optional<int> collectIfEndedOrStopped();
  // Sends the signal to the child, to its whole process group where it has one of its own.
  void signal(int signal) const;
  // Asks the child to end (SIGTERM, and SIGCONT to a stopped one; SIGKILL when it has not ended
  // within the grace) and waits for it. A process group of its own goes whole: once the child
  // has ended, or the grace has passed, whatever is left of the group is killed.
  void stop(std::chrono::milliseconds grace);

  // For a child that holds the terminal: makes its group the terminal's foreground group when
  // the program's group is (or the child's already is), as a shell's fg does; false when
  // neither has the terminal (another job has it, or the program has no controlling terminal).
  bool giveTerminal() const;
  // Makes the program's own group the foreground group again where the child's is.
  void takeTerminalBack() const;

 private:
  // Collects the child's status (waitpid with those options); nothing while it runs on.
  std::optional<int> reap(int options);
  void ended();
  void restoreSignals();

  pid_t child_ = -1;
  bool ownGroup_ = false;
  int terminal_ = -1;  // the controlling terminal the child's group has, for holdsTheTerminal
  int ended_ = -1;     // openChildEndedFd's, once asked for
  bool sigchldSaved_ = false;
  struct sigaction savedSigchld_ {};
};

// Starts the program and waits for it: its wait status, or nothing when it could not be
// started or waited for.
std::optional<int> runChild(const char* program, char* const* arguments, char* const* environment,
                            const ChildOptions& options = {});

}  // namespace veltrane
