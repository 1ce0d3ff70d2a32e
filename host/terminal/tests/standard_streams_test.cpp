#include "host/terminal/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped.h"

namespace veltrane {
namespace {

// In a child process: closes the descriptors, keeps the streams open, and exits with 0 when
// each closed one is /dev/null open for its direction, each other one is as it was, and the
// next descriptor opened is 3; otherwise with the number of the first check that failed.
[[noreturn]] void checkInChild(const std::vector<int>& closed) {
#if defined(__linux__) || defined(__FreeBSD__)
  close_range(3, ~0U, 0);
#else
  for (long fd = 3; fd < sysconf(_SC_OPEN_MAX); ++fd) close(static_cast<int>(fd));
#endif
  struct stat before[3]{};
  for (int fd = 0; fd < 3; ++fd) {
    if (fstat(fd, &before[fd]) != 0) _exit(10 + fd);  // the test itself needs them open
  }
  for (const int fd : closed) close(fd);
  keepStandardStreamsOpen();
  struct stat null {};
  stat("/dev/null", &null);
  for (int fd = 0; fd < 3; ++fd) {
    struct stat now {};
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fstat(fd, &now) != 0) _exit(20 + fd);
    const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
    const struct stat& expected = wasClosed ? null : before[fd];
    if (now.st_dev != expected.st_dev || now.st_ino != expected.st_ino) _exit(30 + fd);
    // Standard output for reading only: what is written to it fails rather than vanishing.
    if (wasClosed && (flags & O_ACCMODE) != (fd == 2 ? O_WRONLY : O_RDONLY)) _exit(40 + fd);
  }
  if (open("/dev/null", O_RDONLY) != 3) _exit(50);
  _exit(0);
}

TEST(StandardStreams, ClosedOnesAreOpenedOnDevNullAndNothingLandsOnThem) {
  for (const std::vector<int>& closed :
       std::initializer_list<std::vector<int>>{{0}, {1}, {2}, {0, 2}, {0, 1, 2}, {}}) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) checkInChild(closed);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "check " << WEXITSTATUS(status);
  }
}

TEST(LocaleCharacterSet, TheNameSaysItWhereItHasOne) {
  struct Case {
    const char* name;
    std::optional<bool> utf8;
  };
  for (const Case& c : std::initializer_list<Case>{{"C.UTF-8", true},
                                                   {"en_NZ.utf8", true},
                                                   {"mi_NZ.Utf-8@maori", true},
                                                   {"de_DE.ISO-8859-15@euro", false},
                                                   {"en_NZ.UTF-16", false},
                                                   {"C", false},
                                                   {"POSIX", false},
                                                   {"en_NZ", std::nullopt},
                                                   {"english", std::nullopt},
                                                   {"en_NZ.@euro", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(namedUtf8(c.name), c.utf8);
  }
}

// The variables count as the C library counts them, and a UTF-8 name counts even where that
// locale is not installed (a person's terminal over ssh on a machine without it).
TEST(LocaleCharacterSet, TheVariableTheLibraryWouldReadDecides) {
  struct Case {
    const char* all;
    const char* ctype;
    const char* lang;
    bool utf8;
  };
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  for (const Case& c : std::initializer_list<Case>{{"", "", "xx_NZ.UTF-8", true},
                                                   {"", "C", "xx_NZ.UTF-8", false},
                                                   {"C", "xx_NZ.UTF-8", "", false},
                                                   {"xx_NZ.UTF-8", "C", "C", true},
                                                   {"", "", "", false}}) {
    SCOPED_TRACE(std::string(c.all) + "|" + c.ctype + "|" + c.lang);
    test_support::ScopedEnv all("LC_ALL", c.all);
    test_support::ScopedEnv ctype("LC_CTYPE", c.ctype);
    test_support::ScopedEnv lang("LANG", c.lang);
    takeLocaleCharacterSet();
    EXPECT_EQ(localeIsUtf8(), c.utf8);
  }
  std::setlocale(LC_CTYPE, before.c_str());
}

}  // namespace
}  // namespace veltrane
