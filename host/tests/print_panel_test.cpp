// The print panel of the results screen over every kind of destination of the native host.
#include <gtest/gtest.h>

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
#include "host/page_delivery.h"
#include "tests/support/named_cases.h"

namespace veltrane {
namespace {

using test_support::caseName;

using test_support::readFile;
using test_support::rowText;
using test_support::TemporaryDirectory;
using testing::allRows;
using testing::attributeRuns;
using testing::expectedRows;
using testing::fields;
using testing::typed;
using testing::operator+;

const std::string kRule(73, '\xc4');
const std::string kPrompt = "                Press P to print data, or ENTER to continue";
const std::string kPromptColours = "11x21 12x2 11x18 12x6 11x12 7x21";

// The category points, with the record's other fields set as a run leaves them: the results
// screen clears every field.
AssessmentScores categoriesAndLeftovers(int qualification, int experience, int age,
                                        int settlement) {
  // The assignments below put non-zero values in fields beyond the four categories, so a later
  // check for all zeros would catch a field left alone.
  AssessmentScores scores = testing::categories(qualification, experience, age, settlement);
  scores.lastAnswer = '2';
  scores.lastYesNo = 'y';
  scores.extraBlocks = 3;
  return scores;
}

// The results screen's host, printing to a destination as the native host does.
class PrintingHost final : public Host {
 public:
  PrintingHost(MemoryTerminal& terminal, const PrinterDestination& destination)
      : terminal_(terminal), printer_(terminal, destination) {}
  Terminal& terminal() override { return terminal_; }
  std::optional<PrintFailure> printPage(std::string_view page) override {
    return printer_.print(page);
  }
  std::int16_t runChildProgram(Console&, const char*, const char*) override { return -1; }
  void leave(const Screen&) override {}
  void giveBackTerminal() override {}
  [[noreturn]] void endBySignal(int) override { std::abort(); }

 private:
  MemoryTerminal& terminal_;
  SystemPrinter printer_;
};

// Runs the results screen once for each key and takes the existence of the output file as proof of
// printing.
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
    if (prints) terminal.type("\x1b");  // any key at the printer prompt prints
    Console console(terminal);
    AssessmentScores scores = categoriesAndLeftovers(15, 4, 10, 0);
    // Built before showResults runs, because that clears the record the page is made from.
    const std::string page(buildReportPage(scores).bytes());
    PrintingHost host(terminal, destination);
    showResults(console, scores, host);

    EXPECT_EQ(std::filesystem::exists(destination.target), prints) << "key " << key;
    if (prints) {
      EXPECT_EQ(readFile(destination.target), page);
    }
    EXPECT_EQ(fields(scores), (std::array<int, 8>{})) << "key " << key;
    // A leftover key would mean that the screen closed too early; a read past the queue would have
    // thrown EndOfInput instead.
    EXPECT_EQ(terminal.keysLeft(), 0u) << "key " << key;
  }
}

// Only P is queued, so the read at the printer prompt finds no key and throws EndOfInput. The
// missing file then shows that the destination is not opened until that key has come.
TEST(ResultsScreen, WritesNothingBeforeTheKeyAtTheCheckPrinterPrompt) {
  TemporaryDirectory directory;
  const PrinterDestination destination{PrinterDestination::Kind::kPath, directory.file("out")};
  MemoryTerminal terminal{'P'};
  Console console(terminal);
  AssessmentScores scores = categoriesAndLeftovers(15, 4, 10, 0);
  PrintingHost host(terminal, destination);
  EXPECT_THROW(showResults(console, scores, host), EndOfInput);
  // Skips the 16 blocks left of the panel; the 46 panel characters and 17 blocks that remain
  // complete the 79 columns.
  EXPECT_EQ(rowText(terminal.shown(), 6).substr(16),
            "        CHECK PRINTER, AND PRESS ENTER        " + std::string(17, '\xdb'));
  EXPECT_FALSE(std::filesystem::exists(destination.target));
}

// An empty message marks a print that succeeds; the test derives the number of keys and screens
// and the expected rows from it.
struct PrintCase {
  const char* name;
  std::string setting;  // where the page goes; {dir} is a temporary directory
  std::string message;  // in place of PRINTING DATA; a message waits for a key
  std::string cause;    // the row under it
};

const PrintCase kPrints[] = {
    {"GoodPrintWaitsForNothing", "{dir}/out.prn", "", ""},
    {"GoodPrintThroughCommand", "|cat > {dir}/out.prn", "", ""},
    {"Directory", "{dir}", " Report not printed: cannot open {name}", " Is a directory"},
    {"UnwritablePath", "{dir}/missing/out.prn", " Report not printed: cannot open out.prn",
     " No such file or directory"},
    {"ControlAndNonAsciiBytesInTheName", "{dir}/missing/\x1b[2J\xc3\xa9.prn",
     " Report not printed: cannot open ?[2J??.prn", " No such file or directory"},
    {"CommandFails", "|exit 1", " Report not printed: command failed", " exit status 1"},
    {"CommandSaysWhy", "|echo 'lp: \x1b[1mno such queue\x1b[0m' >&2; exit 1",
     " Report not printed: command failed", " lp: ?[1mno such queue?[0m"},
    {"CommandSaysTooMuch",
     "|echo 'lp: Unable to connect to the printer server, trying again later' >&2; exit 1",
     " Report not printed: command failed", " lp: Unable to connect to the printer server, t"},
    {"CommandNeverReads", "|exit 0", " Report not printed: command did not read", ""},
};

// Replaces each occurrence of from, which must not be empty: an empty string is found at every
// position and the loop would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    // Continues after the inserted text, so a replacement that itself contains from is not
    // expanded again.
    at += to.size();
  }
  return text;
}

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const PrintCase& print, std::ostream* out) { *out << print.name; }

class PrintPanel : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintPanel, ShowsPrintingDataOrWhyNotThenClearsTheRecord) {
  const PrintCase& print = GetParam();
  TemporaryDirectory directory;
  const auto expand = [&](const std::string& text) {
    return replaced(replaced(text, "{dir}", directory.path().string()), "{name}",
                    directory.path().filename().string());
  };
  const bool fails = !print.message.empty();
  MemoryTerminal terminal{'P', '\r'};
  // A failure message waits for one key more than P and the Enter at the printer prompt.
  if (fails) terminal.type({'\r'});
  terminal.keepScreensAtKeys(true);
  Console console(terminal);
  AssessmentScores scores = categoriesAndLeftovers(12, 4, 6, 2);
  PrintingHost host(terminal, parsePrinterDestination(expand(print.setting).c_str()));
  showResults(console, scores, host);

  EXPECT_EQ(terminal.keysLeft(), 0u);
  // One screen is kept at each key read: the results, the printer prompt and, after a failure, the
  // message.
  EXPECT_EQ(terminal.screensAtKeys().size(), fails ? 3u : 2u);
  // A command may have written to the terminal: it is taken back, and every cell painted.
  EXPECT_EQ(terminal.takeBacks(), print.setting.starts_with("|") ? 1 : 0);
  EXPECT_EQ(fields(scores), (std::array<int, 8>{}));
  const Screen& screen = terminal.shown();
  const std::string blocks16(16, '\xdb');
  const std::string blocks17(17, '\xdb');
  EXPECT_EQ(rowText(screen, 5), std::string(79, '\xdb'));
  EXPECT_EQ(rowText(screen, 6),
            blocks16 + "        CHECK PRINTER, AND PRESS ENTER        " + blocks17);
  // Each run is an attribute and a width. The 14x38 covers columns 16 to 53, the 8 leading blanks
  // and 30 characters of text; the 8 trailing blanks keep the backdrop's 10 and join the 17 blocks
  // as 10x25.
  EXPECT_EQ(attributeRuns(screen, 6), "10x16 14x38 10x25 7x1");
  // A panel row from column 16 to 61, between the blocks.
  const auto panelRow = [&](std::string text) {
    // The cause of CommandSaysTooMuch has 47 characters, so its final t is dropped and the row
    // ends in a blank.
    text.resize(46, ' ');  // also cuts what is too long
    return blocks16 + text + blocks17;
  };
  if (fails) {
    EXPECT_EQ(rowText(screen, 10), panelRow(expand(print.message)));
    EXPECT_EQ(attributeRuns(screen, 10), "10x79 7x1");
    EXPECT_EQ(rowText(screen, 11), panelRow(print.cause));
    EXPECT_EQ(rowText(screen, 12), panelRow("        PRESS ANY KEY TO CONTINUE"));
    EXPECT_EQ(attributeRuns(screen, 12), "10x16 14x33 10x30 7x1");
  } else {
    EXPECT_EQ(rowText(screen, 10), panelRow(std::string(16, ' ') + "PRINTING DATA"));
    // The attribute 132 starts at column 24, 8 blanks before PRINTING DATA, and ends with the
    // text: 8 + 13 = 21 cells.
    EXPECT_EQ(attributeRuns(screen, 10), "10x24 132x21 10x34 7x1");
    EXPECT_EQ(rowText(screen, 11), panelRow(""));
    EXPECT_EQ(rowText(screen, 12), panelRow(""));
    // The record has been cleared by now, so the expected page is built from a fresh one with the
    // same points.
    EXPECT_EQ(readFile(directory.file("out.prn")),
              buildReportPage(categoriesAndLeftovers(12, 4, 6, 2)).bytes());
  }
}

INSTANTIATE_TEST_SUITE_P(Destinations, PrintPanel, ::testing::ValuesIn(kPrints),
                         caseName<PrintCase>);

// The line "4 2" leaves 2 pending after the work-experience question. Without a report it
// answers the next run's work-experience question; a printed report makes that question wait
// for a fresh line.
TEST(ResultsScreen, NumberQuestionAfterAPrintedReportReadsAFreshLine) {
  const auto answers = [](std::initializer_list<std::string_view> texts) {
    return typed("\r\r") + typed(texts);
  };
  // The second run of Printed supplies 5 for work experience; that of NotPrinted has no such
  // entry, because the pending 2 answers the question.
  const struct {
    const char* name;
    std::vector<int> firstRunEnd;
    std::vector<int> secondRun;
    int secondExperience;
  } cases[] = {
      {"Printed", typed("P\r"), answers({"\r", "5\r", "\r", "n", "3", "n"}) + typed("\r"), 5},
      {"NotPrinted", typed("\r"), answers({"\r", "\r", "n", "3", "n"}) + typed("\r"), 2},
  };
  for (const auto& run : cases) {
    TemporaryDirectory directory;
    const PrinterDestination destination{PrinterDestination::Kind::kPath, directory.file("out")};
    MemoryTerminal terminal;
    testing::typeKeys(terminal, answers({"5", "4 2\r", "2", "n", "3", "n"}) + run.firstRunEnd);
    Console console(terminal);
    AssessmentScores scores;
    PrintingHost host(terminal, destination);
    runPointsTest(console, scores, host);
    // Queued only now, so the first run cannot consume keys meant for the second.
    testing::typeKeys(terminal, run.secondRun);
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
