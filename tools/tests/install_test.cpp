// The program as a user gets it: installed under a prefix of its own, started from elsewhere,
// with its manual page beside it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/pty_session.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

// A directory that is gone again after the test.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& stem) {
    std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs a shell command line and collects what it writes to standard output.
CommandResult run(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    result.output.append(buffer, n);
  }
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

class InstalledTree : public ::testing::Test {
 protected:
  void SetUp() override {
    const CommandResult install =
        run(quoted(VELTRANE_CMAKE) + " --install " + quoted(VELTRANE_BUILD_DIR) + " --prefix " +
            quoted(prefix_.path()) + " 2>&1");
    ASSERT_EQ(install.status, 0) << install.output;
  }

  fs::path installed(const std::string& relative) const { return prefix_.path() / relative; }

  ScratchDirectory prefix_{"veltrane-prefix"};
};

TEST_F(InstalledTree, HoldsEveryFileWhereTheLayoutSays) {
  struct Entry {
    std::string path;
    bool executable;
  };
  const Entry entries[] = {
      {"bin/veltrane", true},
      {"libexec/veltrane/velinf.com", true},
      {"libexec/veltrane/velqa1.com", true},
      {"libexec/veltrane/velqa2.com", true},
      {"libexec/veltrane/velqa3.com", true},
      {"libexec/veltrane/velgeo.exe", true},
      {"share/man/man1/veltrane.1", false},
      {"share/doc/veltrane/README.md", false},
      {"share/doc/veltrane/docs/menu.svg", false},
      {"share/doc/veltrane/docs/question.svg", false},
      {"share/doc/veltrane/docs/results.svg", false},
      {"share/doc/veltrane/LICENSE", false},
      {"share/doc/veltrane/copyright", false},
      {"share/doc/veltrane/MAP-DATA.md", false},
      {"share/doc/veltrane/LGPL-3.0.txt", false},
      {"share/doc/veltrane/GPL-3.0.txt", false},
  };
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.path);
    const fs::path path = installed(entry.path);
    ASSERT_TRUE(fs::is_regular_file(path));
    const bool runnable =
        (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
    EXPECT_EQ(runnable, entry.executable);
  }
  // Nothing lands beside the program in bin/: the companions are not commands of their own.
  EXPECT_EQ(std::distance(fs::directory_iterator(installed("bin")), fs::directory_iterator()), 1);
}

// Started from a directory that holds a stand-in of the companion, with "." in PATH: the
// installed companion must run all the same.
TEST_F(InstalledTree, ProgramStartsItsInstalledCompanionFromAnotherDirectory) {
  const ScratchDirectory elsewhere("veltrane-cwd");
  {
    std::ofstream decoy(elsewhere.path() / "velinf.com");
    decoy << "#!/bin/sh\necho 'not the installed companion'\nsleep 5\n";
  }
  fs::permissions(elsewhere.path() / "velinf.com", fs::perms::owner_all);

  e2e::Launch launch;
  launch.program = installed("bin/veltrane").string();
  launch.directory = elsewhere.path().string();
  launch.environment = {"PATH=.:/usr/bin:/bin"};
  e2e::PtySession session(launch);

  ASSERT_TRUE(session.waitForText("[2] Immigration Information")) << session.report();
  session.typeText("2");
  ASSERT_TRUE(session.waitForRow(0, "Veltrane - Immigration Information")) << session.report();
  EXPECT_FALSE(session.contains("not the installed companion"));

  session.typeText("q");
  ASSERT_TRUE(session.waitForText("[2] Immigration Information")) << session.report();
  session.typeText("\r");
  ASSERT_TRUE(session.waitForText("DO YOU REALLY WANT TO QUIT ?")) << session.report();
  session.typeText("y");
  const std::optional<e2e::ExitStatus> status = session.waitForExit();
  ASSERT_TRUE(status.has_value()) << session.report();
  EXPECT_TRUE(status->exitedWith(0)) << e2e::describe(*status);
  EXPECT_TRUE(session.contains("Thanks for using V3.0 of the Veltrane")) << session.report();
}

TEST_F(InstalledTree, ManualPageRendersWithoutWarningsInItsSections) {
  const std::string page = quoted(installed("share/man/man1/veltrane.1"));
  const CommandResult warnings = run("MANWIDTH=80 man --warnings -l " + page + " 2>&1 >/dev/null");
  EXPECT_EQ(warnings.status, 0);
  EXPECT_EQ(warnings.output, "");

  const CommandResult rendered = run("MANWIDTH=80 man -l " + page + " 2>/dev/null");
  ASSERT_EQ(rendered.status, 0);
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "ENVIRONMENT", "FILES",
                              "EXIT STATUS", "EXAMPLES", "BUGS"}) {
    EXPECT_NE(rendered.output.find("\n" + std::string(section) + "\n"), std::string::npos)
        << section;
  }
  for (const char* name : {"VELTRANE_PRINTER", "TERM", "LC_ALL", "iconv", "lp"}) {
    EXPECT_NE(rendered.output.find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace veltrane
