// The printed report from the real program: the exact bytes where it goes, and a failure shown
// on the print panel where it cannot go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/checks.h"
#include "tests/e2e/program_support.h"

namespace veltrane::e2e {
namespace {

constexpr const char* kFailure = " Report not printed: ";

// The answers of the near miss that the fixture page holds: 12, 4 and 6 points, 22 in all.
Answers nearMiss() {
  Answers answers;
  answers.qualification = "4";
  answers.experience = "4\r";
  answers.age = "4";
  return answers;
}

// From the menu to the printer prompt: the test, then P.
::testing::AssertionResult reachPrinterPrompt(PtySession& session) {
  if (auto answered = answerPointsTest(session, nearMiss()); !answered) return answered;
  session.typeText("p");
  if (!session.waitForText("CHECK PRINTER, AND PRESS ENTER")) {
    return ::testing::AssertionFailure() << "no printer prompt\n" << session.report();
  }
  return ::testing::AssertionSuccess();
}

TEST_P(ProgramTest, ReportReachesAFileOrACommandByteForByte) {
  const std::string page = readFile(std::string(VELTRANE_GOLDEN_DIR) + "/report_near_miss.prn");
  ASSERT_EQ(page.size(), 999u);
  for (const bool toCommand : {false, true}) {
    SCOPED_TRACE(toCommand ? "a command" : "a file");
    const std::string printed = directory_.file(toCommand ? "from-command.prn" : "report.prn");
    Launch launch = program();
    launch.environment = {"VELTRANE_PRINTER=" + (toCommand ? "|cat > " + printed : printed)};
    auto session = startedAtMenu(launch);
    ASSERT_TRUE(reachPrinterPrompt(*session));
    session->setReadSize(1);  // so that the short-lived panel line is seen
    session->typeText("\r");
    ASSERT_TRUE(session->waitFor([&] {
      return textAt(*session, 10, 32).starts_with("PRINTING DATA") &&
             session->attribute(10, 32) == 132;
    })) << session->report();
    EXPECT_TRUE(session->cell(10, 32).blink);
    session->setReadSize(4096);
    EXPECT_TRUE(menuBackIntact(*session)) << "a good print waits for no key";
    EXPECT_EQ(readFile(printed), page);
  }
}

TEST_P(ProgramTest, UndeliveredReportIsShownOnThePanelAndTheMenuComesBack) {
  struct Case {
    const char* name;
    std::string printer;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"a full device", "/dev/full", "full"},
      {"a command that fails", "|exit 1", "failed"},
      {"a command that never reads", "|true", "read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch = program();
    launch.environment = {"VELTRANE_PRINTER=" + c.printer};
    auto session = startedAtMenu(launch);
    ASSERT_TRUE(reachPrinterPrompt(*session));
    session->typeText("\r");
    ASSERT_TRUE(session->waitFor([&] {
      return session->rowText(12).find(kFailure) != std::string::npos;
    })) << session->report();
    const std::string line = textAt(*session, 12, 16);  // from the panel's left edge
    EXPECT_TRUE(line.starts_with(kFailure)) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    EXPECT_EQ(session->attribute(12, 18), 10) << "in the panel's own colours";
    EXPECT_TRUE(session->running()) << "ended by SIGPIPE?\n" << session->report();
    EXPECT_FALSE(atMenu(*session));
    session->typeText("\r");  // the failure waits for a key
    EXPECT_TRUE(menuBackIntact(*session));
  }
}

}  // namespace
}  // namespace veltrane::e2e
