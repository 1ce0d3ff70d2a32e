// The program as a user gets it: installed under a prefix of its own, started from elsewhere,
// with its manual page beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/pty_session.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

using test_support::readFile;
using test_support::TemporaryDirectory;
using test_support::writeFile;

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

// Quoted for the shell, whatever it holds.
std::string quoted(const fs::path& path) {
  std::string text = "'";
  for (char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// A program that must not run: it says so on the screen and leaves a mark beside itself.
void plantDecoy(const fs::path& path) {
  fs::create_directories(path.parent_path());
  {
    std::ofstream decoy(path);
    decoy << "#!/bin/sh\necho 'not the installed companion'\ntouch \"$0.ran\"\nsleep 5\n";
  }
  fs::permissions(path, fs::perms::owner_all);
}

// Opens the information companion from the menu of the program on the session, leaves it and
// quits the program: the installed companion must be the one that runs.
void runInformationCompanionAndQuit(test_support::PtySession& session) {
  ASSERT_TRUE(session.waitForText("[2] Immigration Information")) << session.report();
  session.typeText("2");
  ASSERT_TRUE(session.waitForRow(0, "Veltrane - Immigration Information")) << session.report();
  EXPECT_FALSE(session.contains("not the installed companion"));

  session.typeText("q");
  ASSERT_TRUE(session.waitForText("[2] Immigration Information")) << session.report();
  session.typeText("\r");
  ASSERT_TRUE(session.waitForText("DO YOU REALLY WANT TO QUIT ?")) << session.report();
  session.typeText("y");
  const std::optional<test_support::ExitStatus> status = session.waitForExit();
  ASSERT_TRUE(status.has_value()) << session.report();
  EXPECT_TRUE(status->exitedWith(0)) << test_support::describe(*status);
  EXPECT_TRUE(session.contains("Thanks for using V3.0 of the Veltrane")) << session.report();
}

class InstalledTree : public ::testing::Test {
 protected:
  void SetUp() override { installUnder(prefix_.path()); }

  static void installUnder(const fs::path& prefix) {
    const CommandResult install =
        run(quoted(VELTRANE_CMAKE) + " --install " + quoted(VELTRANE_BUILD_DIR) + " --prefix " +
            quoted(prefix) + " 2>&1");
    ASSERT_EQ(install.status, 0) << install.output;
  }

  fs::path installed(const std::string& relative) const { return prefix_.path() / relative; }

  TemporaryDirectory prefix_;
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
      {"share/man/man1/veltrane.1.gz", false},
      {"share/doc/veltrane/README.md", false},
      {"share/doc/veltrane/docs/menu.svg", false},
      {"share/doc/veltrane/docs/question.svg", false},
      {"share/doc/veltrane/docs/results.svg", false},
      {"share/doc/veltrane/docs/phone.png", false},
      {"share/doc/veltrane/docs/map.png", false},
      {"share/doc/veltrane/LICENSE", false},
      {"share/doc/veltrane/copyright", false},
      {"share/doc/veltrane/MAP-DATA.md", false},
      {"share/doc/veltrane/LGPL-3.0.txt", false},
      {"share/doc/veltrane/GPL-3.0.txt", false},
      {"share/doc/veltrane/OFL-1.1.txt", false},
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

// Every file that the installed README links (a picture, a page) is installed where the link
// leads, beside it.
TEST_F(InstalledTree, HoldsEveryFileTheReadmeLinks) {
  const fs::path doc = installed("share/doc/veltrane");
  const std::string readme = readFile(doc / "README.md");
  ASSERT_FALSE(readme.empty());
  const std::regex link(R"re(\]\(([^)#:\s]+)[^)]*\)|\b(?:src|href)="([^"#:]+)")re");
  int links = 0;
  for (std::sregex_iterator at(readme.begin(), readme.end(), link), end; at != end; ++at) {
    const std::string target = (*at)[1].matched ? (*at)[1].str() : (*at)[2].str();
    SCOPED_TRACE(target);
    EXPECT_TRUE(fs::is_regular_file(doc / target)) << "the README links " << target;
    ++links;
  }
  EXPECT_GE(links, 4) << "the pictures of the README";
}

// Started from a directory that holds a stand-in of the companion, with "." in PATH: the
// installed companion must run all the same.
TEST_F(InstalledTree, ProgramStartsItsInstalledCompanionFromAnotherDirectory) {
  const TemporaryDirectory elsewhere;
  plantDecoy(elsewhere.path() / "velinf.com");

  test_support::Launch launch;
  launch.program = installed("bin/veltrane").string();
  launch.directory = elsewhere.path().string();
  launch.environment = {"PATH=.:/usr/bin:/bin"};
  test_support::PtySession session(launch);
  runInformationCompanionAndQuit(session);
  EXPECT_FALSE(fs::exists(elsewhere.path() / "velinf.com.ran"));
}

// Installed under a directory whose name holds a colon: a search path would split the
// companions' directory there into an absolute part and a relative one, which leads into the
// current directory. The installed companion must run, and the one the split finds must not.
TEST_F(InstalledTree, CompanionRunsFromAnInstallDirectoryWithAColonInItsName) {
  const TemporaryDirectory root;
  const fs::path prefix = root.path() / "a:b";
  installUnder(prefix);
  ASSERT_FALSE(HasFatalFailure());
  const TemporaryDirectory elsewhere;
  // .../a:b/libexec/veltrane splits into .../a and b/libexec/veltrane.
  const fs::path decoy = elsewhere.path() / "b/libexec/veltrane/velinf.com";
  plantDecoy(decoy);

  test_support::Launch launch;
  launch.program = (prefix / "bin/veltrane").string();
  launch.directory = elsewhere.path().string();
  launch.environment = {"PATH=/usr/bin:/bin"};
  test_support::PtySession session(launch);
  runInformationCompanionAndQuit(session);
  EXPECT_FALSE(fs::exists(decoy.string() + ".ran"));
}

TEST_F(InstalledTree, ManualPageRendersWithoutWarningsInItsSections) {
  const std::string page = quoted(installed("share/man/man1/veltrane.1.gz"));
  const CommandResult warnings = run("MANWIDTH=80 man --warnings -l " + page + " 2>&1 >/dev/null");
  EXPECT_EQ(warnings.status, 0);
  EXPECT_EQ(warnings.output, "");

  const CommandResult rendered = run("MANWIDTH=80 man -l " + page + " 2>/dev/null");
  ASSERT_EQ(rendered.status, 0);
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "ENVIRONMENT", "FILES",
                              "EXIT STATUS", "EXAMPLES", "BUGS", "REPORTING BUGS"}) {
    EXPECT_NE(rendered.output.find("\n" + std::string(section) + "\n"), std::string::npos)
        << section;
  }
  for (const char* name : {"VELTRANE_PRINTER", "TERM", "LC_ALL", "iconv", "lp"}) {
    EXPECT_NE(rendered.output.find(name), std::string::npos) << name;
  }
}

// Everything below a directory: each path with its kind, permissions and content, or the
// target of a link.
std::map<std::string, std::string> treeOf(const fs::path& top) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(top)) return {{".", "absent"}};
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
    const std::string path = fs::relative(entry.path(), top).string();
    const std::string permissions =
        std::to_string(static_cast<unsigned>(entry.symlink_status().permissions()));
    // A digest of the content, so that a difference does not print whole programs.
    const auto content = [&] {
      return std::to_string(std::hash<std::string>{}(readFile(entry.path())));
    };
    tree[path] = entry.is_symlink()     ? "link to " + fs::read_symlink(entry.path()).string()
                 : entry.is_directory() ? "directory " + permissions
                                        : "file " + permissions + " " + content();
  }
  return tree;
}

// A file of the user's, in a directory made for it.
void putFile(const fs::path& path, const std::string& text, bool executable = false) {
  fs::create_directories(path.parent_path());
  writeFile(path, text, executable);
}

// make install and make uninstall, as the Makefile runs them.
CommandResult installTree(const std::string& how, const fs::path& prefix) {
  const std::string script = quoted(fs::path(VELTRANE_SOURCE_DIR) / "scripts/install-tree.sh");
  const std::string build = how == "install" ? quoted(VELTRANE_BUILD_DIR) + " " : "";
  return run("CMAKE=" + quoted(VELTRANE_CMAKE) + " sh " + script + " " + how + " " + build +
             quoted(prefix) + " 2>&1");
}

TEST(InstallAndUninstall, UninstallLeavesThePrefixAsItWasBeforeInstall) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> before;  // the prefix as the user has it
    int installs;
    // What the user does after installing, and how the prefix differs at the end.
    std::function<void(const fs::path&)> meanwhile;
    std::vector<std::string> keptFromMeanwhile;
  } cases[] = {
      {"an empty prefix", [](const fs::path& p) { fs::create_directory(p); }, 1, nullptr, {}},
      {"a prefix that is not there yet", [](const fs::path&) {}, 1, nullptr, {}},
      {"a prefix in use, with empty directories of the layout",
       [](const fs::path& p) {
         putFile(p / "bin/tool", "#!/bin/sh\n", true);
         putFile(p / "share/doc/notes.txt", "the user's notes\n");
         fs::create_directories(p / "share/man/man1");
         fs::create_directories(p / "libexec");
       },
       1,
       nullptr,
       {}},
      {"installed twice", [](const fs::path& p) { putFile(p / "bin/tool", "x"); }, 2, nullptr, {}},
      {"a file of the user's put into a directory the install made",
       [](const fs::path& p) { fs::create_directory(p); },
       1,
       [](const fs::path& p) { putFile(p / "bin/later", "later\n"); },
       {"bin", "bin/later"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryDirectory scratch;
    const fs::path prefix = scratch.path() / "prefix";
    c.before(prefix);
    const std::map<std::string, std::string> before = treeOf(prefix);
    for (int i = 0; i < c.installs; ++i) {
      const CommandResult install = installTree("install", prefix);
      ASSERT_EQ(install.status, 0) << install.output;
    }
    ASSERT_TRUE(fs::is_regular_file(prefix / "bin/veltrane"));
    ASSERT_TRUE(fs::is_regular_file(prefix / "share/man/man1/veltrane.1.gz"));
    if (c.meanwhile) c.meanwhile(prefix);

    const CommandResult uninstall = installTree("uninstall", prefix);
    ASSERT_EQ(uninstall.status, 0) << uninstall.output;
    std::map<std::string, std::string> after = treeOf(prefix);
    for (const std::string& path : c.keptFromMeanwhile) {
      EXPECT_EQ(after.erase(path), 1u) << path << " was taken away";
    }
    EXPECT_EQ(after, before);
  }
}

TEST(InstallAndUninstall, UninstallWithoutAnInstallRefusesAndTouchesNothing) {
  const TemporaryDirectory prefix;
  putFile(prefix.path() / "bin/veltrane", "someone else's\n");
  const std::map<std::string, std::string> before = treeOf(prefix.path());
  const CommandResult uninstall = installTree("uninstall", prefix.path());
  EXPECT_EQ(uninstall.status, 1);
  EXPECT_NE(uninstall.output.find("nothing was installed there by make install"), std::string::npos)
      << uninstall.output;
  EXPECT_EQ(treeOf(prefix.path()), before);
}

// An installation under scratch/prefix, with a file of the user's beside the prefix that no
// uninstall may touch.
struct Installation {
  Installation() {
    putFile(victim, "the user's own\n");
    const CommandResult install = installTree("install", prefix);
    EXPECT_EQ(install.status, 0) << install.output;
  }

  fs::path record() const { return prefix / "share/veltrane/installed"; }
  void appendToRecord(const std::string& line) const {
    writeFile(record(), readFile(record()) + line + "\n");
  }

  TemporaryDirectory scratch;
  const fs::path prefix = scratch.path() / "prefix";
  const fs::path victim = scratch.path() / "victim";
};

// A record that names a path outside the prefix, or that someone else could have written, is
// refused as a whole: nothing is removed, inside the prefix or out.
TEST(InstallAndUninstall, UninstallRefusesARecordThatReachesOutOrIsNotItsOwn) {
  const struct {
    const char* name;
    std::function<void(const Installation&)> tamper;
  } cases[] = {
      {"an entry that climbs out", [](const Installation& i) { i.appendToRecord("../victim"); }},
      {"an entry that climbs out midway",
       [](const Installation& i) { i.appendToRecord("./bin/../../victim"); }},
      {"an absolute entry", [](const Installation& i) { i.appendToRecord(i.victim.string()); }},
      {"a record that is a link to another list",
       [](const Installation& i) {
         const fs::path list = i.scratch.path() / "list";
         fs::rename(i.record(), list);
         fs::create_symlink(list, i.record());
       }},
      {"a record that the group may write",
       [](const Installation& i) {
         fs::permissions(i.record(), fs::perms::group_write, fs::perm_options::add);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Installation installation;
    ASSERT_FALSE(HasFailure());
    c.tamper(installation);
    const std::map<std::string, std::string> before = treeOf(installation.scratch.path());

    const CommandResult uninstall = installTree("uninstall", installation.prefix);
    EXPECT_EQ(uninstall.status, 1);
    EXPECT_NE(uninstall.output.find("share/veltrane/installed"), std::string::npos)
        << uninstall.output;
    EXPECT_EQ(uninstall.output.find("Removed"), std::string::npos) << uninstall.output;
    EXPECT_EQ(treeOf(installation.scratch.path()), before);
  }
}

// A directory of the installation that became a link to a user's folder: what is behind the
// link stays, and the rest goes.
TEST(InstallAndUninstall, UninstallSkipsWhatLiesBehindALink) {
  const Installation installation;
  ASSERT_FALSE(HasFailure());
  const fs::path& prefix = installation.prefix;
  const fs::path folder = installation.scratch.path() / "user";
  putFile(folder / "README.md", "the user's readme\n");
  putFile(folder / "LICENSE", "the user's licence\n");
  fs::remove_all(prefix / "share/doc/veltrane");
  fs::create_directory_symlink(folder, prefix / "share/doc/veltrane");
  const std::map<std::string, std::string> folderBefore = treeOf(folder);

  const CommandResult uninstall = installTree("uninstall", prefix);
  EXPECT_EQ(uninstall.status, 0) << uninstall.output;
  EXPECT_NE(uninstall.output.find("skipped " + (prefix / "share/doc/veltrane/README.md").string()),
            std::string::npos)
      << uninstall.output;
  EXPECT_EQ(treeOf(folder), folderBefore);
  EXPECT_TRUE(fs::is_symlink(prefix / "share/doc/veltrane"));
  EXPECT_FALSE(fs::exists(prefix / "bin/veltrane"));
  EXPECT_FALSE(fs::exists(installation.record()));
  EXPECT_EQ(readFile(installation.victim), "the user's own\n");
}

// cmake would write through such a link into the user's folder, over files of the same names.
TEST(InstallAndUninstall, InstallRefusesToWriteThroughALink) {
  const TemporaryDirectory scratch;
  const fs::path folder = scratch.path() / "user";
  putFile(folder / "README.md", "the user's readme\n");
  const fs::path prefix = scratch.path() / "prefix";
  fs::create_directories(prefix / "share/doc");
  fs::create_directory_symlink(folder, prefix / "share/doc/veltrane");

  const CommandResult install = installTree("install", prefix);
  EXPECT_EQ(install.status, 1);
  EXPECT_NE(install.output.find((prefix / "share/doc/veltrane").string() + " is a symbolic link"),
            std::string::npos)
      << install.output;
  EXPECT_EQ(readFile(folder / "README.md"), "the user's readme\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(prefix / "bin"));
}

// make install and make uninstall as a user types them: the prefix on make's command line, make
// started elsewhere with -C. -o all, as the build is there already: building it again beside the
// running tests could change the programs they run.
CommandResult makeInstallTarget(const std::string& target, const std::string& prefix,
                                const fs::path& from) {
  return run("cd " + quoted(from) + " && env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS CMAKE=" +
             quoted(VELTRANE_CMAKE) + " make -C " + quoted(VELTRANE_SOURCE_DIR) + " -o all " +
             target + " BUILD=" + quoted(VELTRANE_BUILD_DIR) +
             " PREFIX=" + quoted(fs::path(prefix)) + " 2>&1");
}

TEST(InstallAndUninstall, MakeInstallsUnderAPrefixOfAnyCharactersOrRefusesIt) {
  const struct {
    const char* name;
    std::string prefix;  // under the scratch directory, unless relative
    bool relative;
    bool installs;
  } cases[] = {
      {"a double quote", "a\"b", false, true},
      {"a dollar", "a$b", false, true},
      {"a make function", "a$(shell echo x)b", false, true},
      {"a line feed", "a\nb", false, true},
      {"a single quote and a blank", "a'b c", false, true},
      {"a relative prefix", "veltrane-relative-prefix", true, false},
      {"a backslash", "a\\b", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryDirectory scratch;
    const std::string prefix = c.relative ? c.prefix : (scratch.path() / c.prefix).string();

    const CommandResult install = makeInstallTarget("install", prefix, scratch.path());
    const auto entries = [&] {
      return std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator());
    };
    if (!c.installs) {
      EXPECT_NE(install.status, 0);
      EXPECT_NE(install.output.find("make install: "), std::string::npos) << install.output;
      EXPECT_EQ(entries(), 0);
      EXPECT_FALSE(fs::exists(fs::path(VELTRANE_SOURCE_DIR) / c.prefix));
      continue;
    }
    ASSERT_EQ(install.status, 0) << install.output;
    EXPECT_TRUE(fs::is_regular_file(fs::path(prefix) / "bin/veltrane"));
    EXPECT_EQ(entries(), 1);  // the prefix, and nothing beside it
    const CommandResult uninstall = makeInstallTarget("uninstall", prefix, scratch.path());
    EXPECT_EQ(uninstall.status, 0) << uninstall.output;
    EXPECT_EQ(entries(), 0);
  }
}

// The Debian packages a make target needs, on a system whose dpkg, apt and id are stand-ins:
// dpkg knows the states in the file states, and apt-get notes how it was run.
class DebianPackages : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path bin = scratch_.path() / "bin";
    putFile(bin / "dpkg-query",
            "#!/bin/sh\nawk -v p=\"$3\" '$1 == p { print $2; found = 1 } END { exit !found }' " +
                quoted(scratch_.path() / "states") + "\n",
            true);
    putFile(bin / "id", "#!/bin/sh\necho \"$FAKE_UID\"\n", true);
    putFile(bin / "apt-config",
            "#!/bin/sh\necho \"lists='" + scratch_.path().string() + "/lists/'; status='" +
                scratch_.path().string() + "/dpkg/status'\"\n",
            true);
    putFile(
        bin / "apt-get",
        "#!/bin/sh\necho \"apt-get $*\" >>" + quoted(calls()) + "\necho \"Setting up for $*\"\n",
        true);
    putFile(lock(), "");
  }

  // The script as the Makefile runs it, for these packages and this user.
  CommandResult install(const std::string& packages, int uid, int lockTimeout = 600) const {
    return run("PATH=" + quoted(scratch_.path() / "bin") + ":/usr/bin:/bin FAKE_UID=" +
               std::to_string(uid) + " LOCK_TIMEOUT=" + std::to_string(lockTimeout) + " sh " +
               quoted(fs::path(VELTRANE_SOURCE_DIR) / "scripts/debian-packages.sh") + " " +
               packages + " 2>&1");
  }

  fs::path calls() const { return scratch_.path() / "calls"; }
  fs::path lock() const { return scratch_.path() / "lists/lock"; }

  TemporaryDirectory scratch_;
};

TEST_F(DebianPackages, InstallsWhatIsNotThereOrNotFinishedAsAptShowsIt) {
  writeFile(scratch_.path() / "states",
            "done installed\ntriggered triggers-pending\nawaiting triggers-awaited\n"
            "broken half-configured\nremoved config-files\n");
  const struct {
    const char* name;
    std::string packages;
    int uid;
    int status;
    std::vector<std::string> said;
    std::string calls;
  } cases[] = {
      {"every package there, its triggers pending or awaited",
       "done triggered awaiting",
       0,
       0,
       {},
       ""},
      {"a user, with packages missing and one half-configured",
       "done broken removed unknown",
       1000,
       1,
       {"missing Debian packages: removed unknown\n", "not wholly installed: broken\n",
        "  sudo apt-get install -y broken removed unknown\n"},
       ""},
      {"root",
       "done broken removed unknown triggered",
       0,
       0,
       {"installing Debian packages: removed unknown\n", "Setting up for ",
        "Setting up for -o DPkg::Lock::Timeout=600 install -y broken removed unknown\n"},
       "apt-get -o DPkg::Lock::Timeout=600 update\n"
       "apt-get -o DPkg::Lock::Timeout=600 install -y broken removed unknown\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(calls());
    const CommandResult result = install(c.packages, c.uid);
    EXPECT_EQ(result.status, c.status) << result.output;
    if (c.said.empty()) {
      EXPECT_EQ(result.output, "");
    }
    for (const std::string& line : c.said) {
      EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
    }
    EXPECT_EQ(readFile(calls()), c.calls);
  }
}

// Another apt holds the lock of the package lists: the script says so and waits, then goes on
// once it is free, or gives up after the time it was given.
TEST_F(DebianPackages, WaitsForAHeldLockSayingSo) {
  writeFile(scratch_.path() / "states", "");
  const int descriptor = open(lock().c_str(), O_RDWR);
  ASSERT_GE(descriptor, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(descriptor, F_SETLK, &whole), 0);
  const std::string waiting =
      "waiting for " + lock().string() + ", held by process " + std::to_string(getpid());

  const CommandResult given_up = install("absent", 0, 1);
  EXPECT_EQ(given_up.status, 1);
  EXPECT_NE(given_up.output.find(waiting), std::string::npos) << given_up.output;
  EXPECT_NE(given_up.output.find("still held after 1 s"), std::string::npos) << given_up.output;
  EXPECT_FALSE(fs::exists(calls()));

  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    close(descriptor);
  });
  const CommandResult waited = install("absent", 0, 30);
  release.join();
  EXPECT_EQ(waited.status, 0) << waited.output;
  EXPECT_NE(waited.output.find(waiting), std::string::npos) << waited.output;
  EXPECT_NE(readFile(calls()).find("install -y absent"), std::string::npos);
}

// make check and make test print why each skipped test was skipped, which CTest keeps in its
// log only, and end with CTest's own status. The log here is as CTest writes it for two tests
// that GoogleTest skipped, one without a message, and one that passed.
TEST(TestRunner, SaysWhyEachSkippedTestWasSkippedAndKeepsCTestsStatus) {
  const TemporaryDirectory scratch;
  const fs::path build = scratch.path() / "build";
  putFile(build / "Testing/Temporary/LastTest.log",
          "1/3 Testing: Suite.Skips\n1/3 Test: Suite.Skips\nOutput:\n"
          "[ RUN      ] Suite.Skips\n/src/a_test.cpp:12: Skipped\nthe sanitizer keeps it\n"
          "[  SKIPPED ] Suite.Skips (0 ms)\n<end of output>\n"
          "2/3 Test: Suite.Passes\nOutput:\n[ RUN      ] Suite.Passes\n[       OK ] Suite.Passes\n"
          "3/3 Test: Other/Case.Quietly/xterm\nOutput:\n/src/b_test.cpp:7: Skipped\n\n"
          "[  SKIPPED ] Other/Case.Quietly/xterm (0 ms)\n");
  putFile(scratch.path() / "bin/ctest", "#!/bin/sh\necho \"ctest $*\"\nexit 8\n", true);

  const CommandResult result = run("PATH=" + quoted(scratch.path() / "bin") + ":/usr/bin:/bin sh " +
                                   quoted(fs::path(VELTRANE_SOURCE_DIR) / "scripts/run-tests.sh") +
                                   " " + quoted(build) + " -j 2 2>&1");
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, "ctest --test-dir " + build.string() +
                               " --output-on-failure -j 2\n"
                               "Why tests were skipped:\n"
                               "  Suite.Skips: the sanitizer keeps it\n"
                               "  Other/Case.Quietly/xterm: no reason given\n");
}

}  // namespace
}  // namespace veltrane
