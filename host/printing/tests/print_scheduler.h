// A print scheduler of a test's own: the system's cupsd, started with its settings, spool,
// cache, logs, printcap and the queues' output all in a directory of the test's, so that the
// system's scheduler, if there is one, is neither used nor changed, and nothing outside the
// directory is written (not $HOME, /etc/cups or /run/cups). It runs for root and for any
// other user alike. While it runs, this process's spooler commands (lp, lpstat, lpadmin,
// lpoptions) and the page delivery's reach it, through CUPS_SERVER, and read its queues' PPD
// files from its directory, through CUPS_SERVERROOT (it listens on no network port, where
// lpoptions would fetch them otherwise).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "host/children/child_process.h"

namespace veltrane::printing_test {

// What a command wrote on its standard output and error, with its wait status.
struct Ran {
  int status = -1;
  std::string output;
};
Ran run(const std::string& command);
// The path in single quotes for /bin/sh.
std::string quoted(const std::string& text);

class PrintScheduler {
 public:
  // The programs a print scheduler with file queues needs, and the packages that bring them:
  // empty when all are there, else a sentence naming the missing ones and their packages.
  static std::string missing();

  // Its files go into the directory, which must exist and stay until it is stopped.
  explicit PrintScheduler(std::filesystem::path directory);
  ~PrintScheduler();  // stops it, and gives CUPS_SERVER back as it was
  PrintScheduler(const PrintScheduler&) = delete;
  PrintScheduler& operator=(const PrintScheduler&) = delete;

  // Starts it and waits until it answers, up to the limit. Empty when it runs, else why not,
  // with its log.
  std::string start(std::chrono::milliseconds limit = std::chrono::seconds(10));

  // A queue, enabled and accepting, whose jobs the scheduler writes to the file (each job
  // replaces the last), through the driver: a PPD file's path, or a model as lpadmin -m takes
  // it ("drv:///sample.drv/generic.ppd"). Empty when it is there, else lpadmin's words.
  std::string addFileQueue(const std::string& queue, const std::filesystem::path& output,
                           const std::string& driver);

  // Waits until the queue holds no job that is not completed, up to the limit, or a job has
  // failed. Empty when every job completed, else what became of them, with the scheduler's log.
  std::string waitUntilDone(const std::string& queue,
                            std::chrono::milliseconds limit = std::chrono::seconds(20));

  // The scheduler's error log: what it did with each job, and why a job failed.
  std::string log() const;

  // Stops it, as a scheduler that is not running; the spooler commands still point at it.
  void stop();

 private:
  std::filesystem::path root_;
  std::string socket_;
  std::optional<std::string> previousServer_;
  std::optional<std::string> previousServerRoot_;
  bool serverSet_ = false;
  ChildProcess scheduler_;
};

}  // namespace veltrane::printing_test
