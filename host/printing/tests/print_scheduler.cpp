/*
 * Runs a private cupsd for a test and drives it with CUPS's own command-line tools. The
 * constructor only writes the settings; start launches the daemon and sets CUPS_SERVER and
 * CUPS_SERVERROOT in this process, which the shells opened by run inherit, so that lpadmin and
 * lpstat reach this daemon. So start has to succeed before addFileQueue or waitUntilDone is of
 * use. These three report failure as text, an empty string meaning success, and the daemon's error
 * log is where they look for the reason of a failed start or job.
 */
#include "host/printing/tests/print_scheduler.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <utility>

#include "tests/support/files.h"

namespace veltrane::printing_test {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::writeFile;

namespace {

constexpr const char* kScheduler = "/usr/sbin/cupsd";

// How often a wait looks again: the scheduler tells no one when it is ready or a job is done.
constexpr auto kLookAgain = std::chrono::milliseconds(20);

// Whether something listens on the socket.
bool answers(const std::string& socket) {
  // Connecting is the test, since the socket's file alone would not show that a process listens
  // behind it. Any failure counts as no answer, and the caller tries again.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure starts zeroed and its last byte is never written, so the path stays terminated.
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

// Runs the command through /bin/sh, so names put into it must go through quoted first. The status
// is a wait status, not an exit code: a command that exits with 1 gives 256 on Linux. It stays -1
// when no shell could be started, so a test for 0 covers that too.
Ran run(const std::string& command) {
  Ran ran;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return ran;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) ran.output.append(buffer, count);
  ran.status = ::pclose(pipe);
  return ran;
}

// Nothing is special to the shell inside single quotes but the quote itself, which has to close
// the string, stand escaped and open it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string PrintScheduler::missing() {
  const struct {
    const char* program;
    const char* package;
  } needed[] = {
      {kScheduler, "cups-daemon"},
      {"/usr/sbin/lpadmin", "cups-client"},
      {"/usr/bin/lp", "cups-client"},
      {"/usr/bin/lpstat", "cups-client"},
      {"/usr/lib/cups/filter/texttopdf", "cups-filters"},
  };
  std::string programs;
  std::string packages;
  for (const auto& [program, package] : needed) {
    if (fs::exists(program)) continue;
    programs += std::string(programs.empty() ? "" : ", ") + program;
    // Two programs may come from one package, which is named once: without lpadmin and lp, both
    // paths are listed but cups-client appears a single time.
    if (packages.find(package) == std::string::npos) {
      packages += std::string(packages.empty() ? "" : " ") + package;
    }
  }
  if (programs.empty()) return {};
  return programs + " missing: a print scheduler of the test's own needs the Debian packages " +
         packages;
}

// The socket's path is built from root_, not from the parameter, which has been moved from by
// then; root_ must therefore stay declared before socket_.
PrintScheduler::PrintScheduler(fs::path directory)
    : root_(std::move(directory)), socket_((root_ / "cups.sock").string()) {
  // Run as root, the scheduler runs the filters as its own user (lp), which must reach the
  // spooled page: the directory is open to read. Run as anyone else, everything is that user's.
  const bool root = ::geteuid() == 0;
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  // A directory that is already there is no error to create_directory; other failures throw, and
  // so end the construction.
  for (const char* name : {"conf", "spool", "cache", "state", "log"}) {
    fs::create_directory(root_ / name);
  }
  fs::create_directory(root_ / "tmp");
  // Open to write for everyone, as the scheduler and its filters may run as different users; the
  // sticky bit keeps them from removing each other's files.
  fs::permissions(root_ / "tmp", fs::perms::all | fs::perms::sticky_bit);
  // The Unix socket is the only address listened on, and it must be the one that answers tries and
  // CUPS_SERVER names.
  writeFile(root_ / "conf/cupsd.conf",
            "Listen " + socket_ +
                "\nLogLevel info\nBrowsing No\nWebInterface No\nErrorPolicy abort-job\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                "</Policy>\n");
  const std::string r = root_.string();
  // Each path the scheduler writes to is set here, since one left out would fall back to the
  // system's place. FileDevice Yes is what lets addFileQueue make queues with file: addresses.
  std::string files = "ServerRoot " + r + "/conf\nRequestRoot " + r + "/spool\nCacheDir " + r +
                      "/cache\nStateDir " + r + "/state\nTempDir " + r + "/tmp\nAccessLog " + r +
                      "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog " + r +
                      "/log/page_log\nPrintcap " + r + "/printcap\nFileDevice Yes\n";
  // Only root can switch to another user, so otherwise the scheduler is told to use the present
  // user and group. Without an entry for either in the system's databases, these lines are left
  // out.
  if (!root) {
    const passwd* user = ::getpwuid(::geteuid());
    const group* own = ::getgrgid(::getegid());
    if (user != nullptr && own != nullptr) {
      files += std::string("User ") + user->pw_name + "\nGroup " + own->gr_name + "\nSystemGroup " +
               own->gr_name + "\n";
    }
  }
  writeFile(root_ / "conf/cups-files.conf", files);
}

PrintScheduler::~PrintScheduler() {
  // The daemon is stopped before the variables change back; after an explicit stop there is
  // nothing left to stop here.
  if (scheduler_.running()) scheduler_.stop(std::chrono::milliseconds(3000));
  // When start never got as far as setting the variables, they are not this object's to restore.
  if (!serverSet_) return;
  for (const auto& [name, previous] :
       {std::pair{"CUPS_SERVER", &previousServer_}, {"CUPS_SERVERROOT", &previousServerRoot_}}) {
    // A variable that was unset before is removed, not set to an empty string: the missing
    // optional keeps the two cases apart.
    if (*previous) {
      ::setenv(name, (*previous)->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
}

// Leaves serverSet_ as it is, so the destructor still restores the variables.
void PrintScheduler::stop() {
  if (scheduler_.running()) scheduler_.stop(std::chrono::milliseconds(3000));
}

std::string PrintScheduler::start(std::chrono::milliseconds limit) {
  // The argument array takes pointers to writable characters, so each argument lives in a string
  // of its own that outlasts the call to start the child.
  std::string program = kScheduler;
  std::string foreground = "-f";
  std::string settingsFlag = "-c";
  std::string settings = (root_ / "conf/cupsd.conf").string();
  std::string filesFlag = "-s";
  std::string files = (root_ / "conf/cups-files.conf").string();
  char* arguments[] = {program.data(),  foreground.data(), settingsFlag.data(),
                       settings.data(), filesFlag.data(),  files.data(),
                       nullptr};
  const ChildEnvironment environment;
  ChildOptions options;
  options.input.from = ChildStream::kDiscarded;
  options.output.from = ChildStream::kDiscarded;
  options.error.from = ChildStream::kDiscarded;
  if (!scheduler_.start(kScheduler, arguments, environment.get(), options)) {
    return std::string("cannot start ") + kScheduler + ": " + std::strerror(errno);
  }
  // Copied before setenv, which may invalidate what getenv returned.
  if (const char* server = std::getenv("CUPS_SERVER")) previousServer_ = server;
  if (const char* serverRoot = std::getenv("CUPS_SERVERROOT")) previousServerRoot_ = serverRoot;
  ::setenv("CUPS_SERVER", socket_.c_str(), 1);
  ::setenv("CUPS_SERVERROOT", (root_ / "conf").c_str(), 1);
  // Set before the wait, so that the destructor restores the variables even when the scheduler
  // ends early or never answers.
  serverSet_ = true;
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < giveUp) {
    if (answers(socket_)) return {};
    // A scheduler that refuses its settings ends at once; noticing it here reports the cause
    // without waiting out the limit.
    if (const std::optional<int> status = scheduler_.collectIfEnded()) {
      return std::string(kScheduler) + " ended at its start (wait status " +
             std::to_string(*status) + "): " + log();
    }
    std::this_thread::sleep_for(kLookAgain);
  }
  // The daemon is not stopped on a timeout; that is left to stop or the destructor.
  return std::string(kScheduler) + " did not answer on " + socket_ + " within " +
         std::to_string(limit.count()) + " ms: " + log();
}

std::string PrintScheduler::addFileQueue(const std::string& queue, const fs::path& output,
                                         const std::string& driver) {
  const std::string how = driver.starts_with("/") ? " -P " : " -m ";
  const Ran added = run("lpadmin -p " + quoted(queue) + " -E -v " +
                        quoted("file://" + output.string()) + how + quoted(driver));
  // lpadmin warns of drivers, which CUPS means to give up one day, and adds the queue all the
  // same: the status says.
  if (added.status != 0) return "lpadmin could not add " + queue + ": " + added.output;
  return {};
}

std::string PrintScheduler::waitUntilDone(const std::string& queue,
                                          std::chrono::milliseconds limit) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // A job the scheduler gave up on (its file could not be written, a filter failed) stays in
    // the queue, stopped: its error in the log says so at once.
    const std::string history = log();
    std::istringstream lines(history);
    for (std::string line; std::getline(lines, line);) {
      // Matches error lines about a job, such as "E [date] [Job 3] stopped"; errors of the
      // scheduler itself carry no job and do not end the wait.
      if (line.starts_with("E ") && line.find("] [Job ") != std::string::npos) {
        return "a job of " + queue + " failed: " + line + "\n" + history;
      }
    }
    // Both conditions are needed: an lpstat that failed without a word must not pass for an empty
    // queue.
    const Ran pending = run("lpstat -W not-completed -o " + quoted(queue));
    if (pending.status == 0 && pending.output.empty()) return {};
    // Checked after the look, so even a limit of zero looks once.
    if (std::chrono::steady_clock::now() >= giveUp) {
      return "the jobs of " + queue + " were not done within " + std::to_string(limit.count()) +
             " ms: " + pending.output + "\n" + history;
    }
    std::this_thread::sleep_for(kLookAgain);
  }
}

std::string PrintScheduler::log() const { return readFile(root_ / "log/error_log"); }

}  // namespace veltrane::printing_test
