// The print panel of the results screen over every kind of destination of the native host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "assessment/points_assessment.h"
#include "assessment/report.h"
#include "assessment/results.h"
#include "assessment/tests/test_support.h"
#include "console/console.h"
#include "console/host.h"
#include "console/memory_terminal.h"
#include "host/printing/page_delivery.h"
#include "host/terminal/tests/stand_in_native_terminal.h"
#include "tests/support/named_cases.h"

namespace veltrane {
namespace {

using test_support::caseName;

using assessment_test::allRows;
using assessment_test::attributeRuns;
using assessment_test::expectedRows;
using assessment_test::fields;
using assessment_test::typed;
using test_support::readFile;
using test_support::rowText;
using test_support::TemporaryDirectory;
using assessment_test::operator+;

const std::string kRule(73, '\xc4');
const std::string kPrompt = "                Press P to print data, or ENTER to continue";
const std::string kPromptColours = "11x21 12x2 11x18 12x6 11x12 7x21";

using assessment_test::categoriesAndLeftovers;

// The results screen's host, printing to a destination as the native host does.
class PrintingHost final : public Host {
 public:
  // Members are built in the order they are declared, so terminal_ has to stay above printer_,
  // whose constructor is handed it.
  PrintingHost(MemoryTerminal& terminal, const PrinterDestination& destination)
      : terminal_(terminal), printer_(terminal_, destination) {}
  Terminal& terminal() override { return terminal_; }
  PrintOutcome printPage(const PrintedPage& page) override { return printer_.print(page); }
  ChildOutcome runChildProgram(Console&, const char*, const char*) override { return {}; }

 private:
  test_support::StandInNativeTerminal terminal_;
  SystemPrinter printer_;
};

// Each key gets a fresh directory, so the target file can exist only if that key printed. Escape
// (27) and 26 are among the keys that must go on without printing.
TEST(ResultsScreen, OnlyPAndpLeadToThePrinter) {
  const struct {
    int key;
    bool prints;
  } cases[] = {{'P', true}, {'p', true},  {'\r', false}, {' ', false},
               {27, false}, {'1', false}, {26, false}};
  for (const auto& [key, prints] : cases) {
    TemporaryDirectory directory;
    const PrinterDestination destination{PrinterDestination::Kind::kPath, directory.file("out")};
    MemoryTerminal terminal{key};
    // Any key at the printer prompt prints; a key goes on from the line that says where.
    if (prints) terminal.type("\x1b\r");
    Console console(terminal);
    AssessmentScores scores = categoriesAndLeftovers(15, 4, 10, 0);
    // The expected page has to be built before showResults, which leaves the scores at zero. The
    // string keeps its own copy of the bytes, as the page itself is a temporary.
    const std::string page(buildReportPage(scores).bytes());
    PrintingHost host(terminal, destination);
    showResults(console, scores, host);

    EXPECT_EQ(std::filesystem::exists(destination.target), prints) << "key " << key;
    if (prints) {
      EXPECT_EQ(readFile(destination.target), page);
    }
    EXPECT_EQ(fields(scores), (std::array<int, 8>{})) << "key " << key;
    // Both directions are covered: a key too many is left over here, and a key too few ends
    // showResults with EndOfInput.
    EXPECT_EQ(terminal.keysLeft(), 0u) << "key " << key;
  }
}

// P is the only key typed, so the wait at the printer prompt runs out of input and throws. That
// stops the program at the very moment at which no file may exist yet.
TEST(ResultsScreen, WritesNothingBeforeTheKeyAtTheCheckPrinterPrompt) {
  TemporaryDirectory directory;
  const PrinterDestination destination{PrinterDestination::Kind::kPath, directory.file("out")};
  MemoryTerminal terminal{'P'};
  Console console(terminal);
  AssessmentScores scores = categoriesAndLeftovers(15, 4, 10, 0);
  PrintingHost host(terminal, destination);
  EXPECT_THROW(showResults(console, scores, host), EndOfInput);
  // The row is 16 columns of blocks, 46 of panel and 17 of blocks, 79 in all. substr(16) starts at
  // the panel.
  EXPECT_EQ(rowText(terminal.shown(), 6).substr(16),
            "        CHECK PRINTER, AND PRESS ENTER        " + std::string(17, '\xdb'));
  EXPECT_FALSE(std::filesystem::exists(destination.target));
}

// One destination and what the panel must say of it. With words empty, message is compared row by
// row and rows past its end must be blank; with words set, message is not looked at.
struct PrintCase {
  const char* name;
  std::string setting;  // where the page goes; {dir} is a temporary directory
  // Rows 7 to 11 of the panel, which a message waits under for a key.
  std::vector<std::string> message;
  // Also decides how many keys the test types, how many screens it expects, and whether it looks
  // for out.prn, so a case that prints must write to that name in {dir}.
  bool printed;  // else the results screen comes back
  // Where the message names a path, which wraps where it will: its words over the rows.
  std::string words{};
};

// Too long for the four rows that are left under the reason, so the end must be cut. The last row
// is then exactly full: 43 characters and three dots make 46.
const std::string kLongMessage =
    "lp: Unable to connect to the printer server at localhost:631, which may be down or may "
    "not take connections from this host; trying again in thirty seconds, then giving up for "
    "good";

const PrintCase kPrints[] = {
    {"GoodPrintNamesTheFile", "{dir}/out.prn", {}, true, "Report printed: {dir}/out.prn"},
    {"GoodPrintNamesTheCommand",
     "|cat > {dir}/out.prn",
     {},
     true,
     "Report printed: the command cat > {dir}/out.prn"},
    {"Directory",
     "{dir}",
     {" Report not printed: cannot open", " {name}", " Is a directory"},
     false},
    {"UnwritablePath",
     "{dir}/missing/out.prn",
     {" Report not printed: cannot open out.prn", " No such file or directory"},
     false},
    {"ControlAndNonAsciiBytesInTheName",
     "{dir}/missing/\x1b[2J\xc3\xa9.prn",
     {" Report not printed: cannot open ?[2J??.prn", " No such file or directory"},
     false},
    {"CommandFails", "|exit 1", {" Report not printed: command failed", " exit status 1"}, false},
    {"CommandSaysWhy",
     "|echo 'lp: \x1b[1mno such queue\x1b[0m' >&2; exit 1",
     {" Report not printed: command failed", " lp: ?[1mno such queue?[0m"},
     false},
    {"WholeSentenceWrapsAtBlanks",
     "|echo 'lp: Error - The printer or class does not exist.' >&2; exit 1",
     {" Report not printed: command failed", " lp: Error - The printer or class does not",
      " exist."},
     false},
    {"WhatDoesNotFitIsCut",
     "|echo '" + kLongMessage + "' >&2; exit 1",
     {" Report not printed: command failed", " lp: Unable to connect to the printer server",
      " at localhost:631, which may be down or may", " not take connections from this host; trying",
      " again in thirty seconds, then giving up fo..."},
     false},
    {"LongNameLeavesRoomForTheCause",
     "{dir}/missing/" + std::string(120, 'n') + ".prn",
     {" Report not printed: cannot open", " " + std::string(45, 'n'),
      " " + std::string(42, 'n') + "...", " No such file or directory"},
     false},
    {"CommandNeverReads", "|exit 0", {" Report not printed: command did not read"}, false},
    {"PrintedButTheCommandSaidSomething",
     "|cat > {dir}/out.prn; echo 'iconv: illegal input sequence at position 9' >&2",
     {" Report printed, but the command said:", " iconv: illegal input sequence at position 9"},
     true},
};

// The search goes on behind the text just put in, so a replacement that contains the searched text
// is not replaced again. An empty from would match at every position and never end the loop.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// PrintCase. Failures then show the case's name and not its raw bytes.
void PrintTo(const PrintCase& print, std::ostream* out) { *out << print.name; }

class PrintPanel : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintPanel, ShowsPrintingDataOrWhatCameOfIt) {
  const PrintCase& print = GetParam();
  TemporaryDirectory directory;
  const auto expand = [&](const std::string& text) {
    return replaced(replaced(text, "{dir}", directory.path().string()), "{name}",
                    directory.path().filename().string());
  };
  // P at the results, a key at the printer prompt, a key under the message. The screens kept at
  // these keys have the indexes 0, 1 and 2 in that order.
  MemoryTerminal terminal{'P', '\r', '\r'};
  if (!print.printed) terminal.type({'\r'});  // at the results screen that comes back
  terminal.keepScreensAtKeys(true);
  Console console(terminal);
  AssessmentScores scores = categoriesAndLeftovers(12, 4, 6, 2);
  PrintingHost host(terminal, parsePrinterDestination(expand(print.setting).c_str()));
  showResults(console, scores, host);

  EXPECT_EQ(terminal.keysLeft(), 0u);
  // An ASSERT, since the checks below index into these screens. A case that does not print has a
  // fourth, the results screen shown again.
  ASSERT_EQ(terminal.screensAtKeys().size(), 3u + (print.printed ? 0 : 1));
  // A command may have written to the terminal: it is taken back, and every cell painted.
  EXPECT_EQ(terminal.takeBacks(), print.setting.starts_with("|") ? 1 : 0);
  EXPECT_EQ(fields(scores), (std::array<int, 8>{}));
  const Screen& screen = terminal.screensAtKeys()[2];
  const std::string blocks16(16, '\xdb');
  const std::string blocks17(17, '\xdb');
  EXPECT_EQ(rowText(screen, 5), std::string(79, '\xdb'));
  EXPECT_EQ(rowText(screen, 6),
            blocks16 + "        CHECK PRINTER, AND PRESS ENTER        " + blocks17);
  // Runs of attribute and width that add up to 80 columns. The 38 are the panel's 8 leading blanks
  // and the 30 letters of the prompt; its 8 trailing blanks count with the 17 blocks after them as
  // 25.
  EXPECT_EQ(attributeRuns(screen, 6), "10x16 14x38 10x25 7x1");
  // A panel row from column 16 to 61, between the blocks.
  const auto panelRow = [&](std::string text) {
    // Checked before the resize, which would otherwise cut an expected text that is too long
    // without a word.
    EXPECT_LE(text.size(), 46u) << text;
    text.resize(46, ' ');
    return blocks16 + text + blocks17;
  };
  std::string words;
  for (int row = 7; row <= 11; ++row) {
    const std::size_t index = static_cast<std::size_t>(row - 7);
    const std::string text = rowText(screen, row).substr(16, 46);
    if (print.words.empty()) {
      EXPECT_EQ(rowText(screen, row),
                panelRow(index < print.message.size() ? expand(print.message[index]) : ""))
          << "row " << row;
    } else if (text.find_first_not_of(' ') != std::string::npos) {
      EXPECT_EQ(text.front(), ' ') << "row " << row;
      // The index of the last character that is not blank is also the number of characters from
      // column 1 up to it: in " a path  " it is 6, and substr(1, 6) gives "a path". One blank is
      // put back for each row break, so the comparison holds only for text broken at blanks.
      words += (words.empty() ? "" : " ") + text.substr(1, text.find_last_not_of(' '));
    }
    EXPECT_EQ(attributeRuns(screen, row), "10x79 7x1") << "row " << row;
  }
  if (!print.words.empty()) {
    EXPECT_EQ(words, expand(print.words));
  }
  EXPECT_EQ(rowText(screen, 12), panelRow("        PRESS ANY KEY TO CONTINUE"));
  EXPECT_EQ(attributeRuns(screen, 12), "10x16 14x33 10x30 7x1");
  // The scores were cleared by now, so the expected page is built from the same four numbers
  // again.
  if (print.printed) {
    EXPECT_EQ(readFile(directory.file("out.prn")),
              buildReportPage(categoriesAndLeftovers(12, 4, 6, 2)).bytes());
  } else {
    // The results, as they were: P would try again.
    EXPECT_EQ(allRows(terminal.shown()), allRows(terminal.screensAtKeys()[0]));
  }
}

// The last argument supplies the test names. googletest accepts only letters, digits and
// underscores in them, and no name twice.
INSTANTIATE_TEST_SUITE_P(Destinations, PrintPanel, ::testing::ValuesIn(kPrints),
                         caseName<PrintCase>);

// A report not printed leaves the answers where they were: the results screen comes back, P
// there prints them once the printer is ready, any other key goes on to the menu as before.
TEST(ResultsScreen, ReportNotPrintedComesBackToTheResultsWherePTriesAgain) {
  const struct {
    const char* name;
    // A failed try takes three keys: P, the printer prompt, the message. The last Enter then
    // either leaves the message of a good print or, in EnterGoesOn, the results screen that came
    // back.
    std::vector<int> keys;  // from the results screen on
    bool printed;
    int resultsShown;
  } cases[] = {
      {"PTriesAgain", typed("P\r\rP\r\r"), true, 2},
      {"PTriesOnceMore", typed("P\r\rP\r\rP\r\r"), true, 3},
      {"EnterGoesOn", typed("P\r\r\r"), false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    // Not ready until the last try: it fails as often as the keys try before that.
    const int failures =
        static_cast<int>(std::count(c.keys.begin(), c.keys.end(), 'P')) - (c.printed ? 1 : 0);
    const std::string tries = directory.file("tries");
    // Every try adds a line to the tries file, which carries the count from one run of the command
    // to the next. With failures at 1, the first try counts 1, which is not greater, and exits 1;
    // the second counts 2 and reaches cat. The paths stand unquoted in the shell line, so they
    // must hold no blanks or shell characters.
    const std::string line =
        "|echo >> " + tries + "; [ $(wc -l < " + tries + ") -gt " + std::to_string(failures) +
        " ] || { echo 'lp: not ready' >&2; exit 1; }; cat > " + directory.file("out.prn");
    MemoryTerminal terminal;
    assessment_test::typeKeys(terminal, c.keys);
    terminal.keepScreensAtKeys(true);
    Console console(terminal);
    AssessmentScores scores = categoriesAndLeftovers(15, 4, 10, 0);
    const std::string page(buildReportPage(scores).bytes());
    PrintingHost host(terminal, parsePrinterDestination(line.c_str()));
    showResults(console, scores, host);

    EXPECT_EQ(terminal.keysLeft(), 0u);
    int resultsShown = 0;
    for (const Screen& screen : terminal.screensAtKeys()) {
      if (rowText(screen, 0) == "RESULTS OF POINTS TEST") {
        ++resultsShown;
        // 15 + 4 + 10 + 0 = 29 each time the screen is shown, which proves that a failed print did
        // not clear the scores.
        EXPECT_EQ(rowText(screen, 12), "TOTAL SCORE IS 29, OUT OF A MAXIMUM POSSIBLE 40 POINTS");
      }
    }
    EXPECT_EQ(resultsShown, c.resultsShown);
    EXPECT_EQ(std::filesystem::exists(directory.file("out.prn")), c.printed);
    if (c.printed) {
      EXPECT_EQ(readFile(directory.file("out.prn")), page);
    }
    EXPECT_EQ(fields(scores), (std::array<int, 8>{}));
  }
}

// The line "4 2" leaves 2 pending after the work-experience question. Without a report it
// answers the next run's work-experience question; a printed report makes that question wait
// for a fresh line.
TEST(ResultsScreen, NumberQuestionAfterAPrintedReportReadsAFreshLine) {
  // Puts two Enters in front of the answers of a run.
  const auto answers = [](std::initializer_list<std::string_view> texts) {
    return typed("\r\r") + typed(texts);
  };
  // The second runs differ by the entry "5\r" alone. After a print the question needs that line
  // and scores 5; without one it takes the pending 2 and reads no key.
  const struct {
    const char* name;
    std::vector<int> firstRunEnd;
    std::vector<int> secondRun;
    int secondExperience;
  } cases[] = {
      {"Printed", typed("P\r\r"), answers({"\r", "5\r", "\r", "n", "3", "n"}) + typed("\r"), 5},
      {"NotPrinted", typed("\r"), answers({"\r", "\r", "n", "3", "n"}) + typed("\r"), 2},
  };
  for (const auto& run : cases) {
    TemporaryDirectory directory;
    const PrinterDestination destination{PrinterDestination::Kind::kPath, directory.file("out")};
    MemoryTerminal terminal;
    assessment_test::typeKeys(terminal,
                              answers({"5", "4 2\r", "2", "n", "3", "n"}) + run.firstRunEnd);
    // Console, scores and host serve both runs, as the pending number has to outlive the first.
    Console console(terminal);
    AssessmentScores scores;
    PrintingHost host(terminal, destination);
    runPointsTest(console, scores, host);
    // Typed only after the first run has ended, so a first run that reads too far throws
    // EndOfInput and cannot use up keys of the second.
    assessment_test::typeKeys(terminal, run.secondRun);
    runPointsTest(console, scores, host);

    EXPECT_EQ(terminal.keysLeft(), 0u) << run.name;
    EXPECT_EQ(rowText(terminal.shown(), 5),
              "Points scored for WORK EXPERIENCE:       " + std::to_string(run.secondExperience) +
                  "  out of possible 10")
        << run.name;
  }
}

}  // namespace
}  // namespace veltrane
