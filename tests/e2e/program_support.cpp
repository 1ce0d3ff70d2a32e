/*
 * Drives the program through a PtySession the way a user would, typing keys and judging from the
 * emulated screen when it is ready for more. The at... predicates look at one moment and the
 * waitFor... functions repeat them until they hold or the deadline passes; the longer walks are
 * built from those waits. The walks share no state but the session, and menuBackIntact,
 * answerPointsTest and quitFromMenu each expect a certain screen, so their order matters. Failures
 * come back as assertion results for the calling test to check. Helpers for processes and terminfo
 * entries stand beside them.
 */
#include "tests/e2e/program_support.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/picture.h"
#include "tests/support/pty_checks.h"

namespace veltrane::e2e {

namespace {

constexpr const char* kMenuPrompt = " Please choose 1 to 6 above, or ENTER to quit";
constexpr const char* kQuitQuestion = "         DO YOU REALLY WANT TO QUIT ?";

bool cursorAt(const PtySession& session, int row, int column) {
  const Cursor cursor = session.cursor();
  return cursor.row == row && cursor.column == column;
}

// Types the keys once the text is on the screen.
::testing::AssertionResult typeAt(PtySession& session, const std::string& text,
                                  const std::string& keys) {
  // Waiting first keeps a key from reaching an earlier screen that would take it as its own
  // answer.
  if (!session.waitForText(text)) {
    return ::testing::AssertionFailure() << "no \"" << text << "\"\n" << session.report();
  }
  session.typeText(keys);
  return ::testing::AssertionSuccess();
}

}  // namespace

// The terminal type reaches the program as its term, and the harness as the rendition to expect,
// so both must come from the same parameter.
Launch ProgramTest::program() const {
  Launch launch;
  launch.program = VELTRANE_PROGRAM;
  launch.term = GetParam().term;
  launch.rendition = GetParam().rendition;
  launch.directory = directory_.path();
  return launch;
}

std::unique_ptr<PtySession> ProgramTest::startedAtMenu(const Launch& launch) {
  auto session = std::make_unique<PtySession>(launch);
  // EXPECT, because ASSERT returns without a value and cannot stand in a function that returns
  // one. The session is therefore handed over even when no menu came, with the failure already
  // recorded.
  EXPECT_TRUE(waitForMenu(*session)) << session->report();
  return session;
}

std::string termName(const ::testing::TestParamInfo<TerminalType>& info) { return info.param.name; }

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TerminalType.
void PrintTo(const TerminalType& type, std::ostream* out) { *out << type.name; }

const std::vector<TerminalType>& terminalTypes() {
  // The first text becomes part of a test's name, where googletest takes only letters, digits and
  // underscores, and it must be unique: hence xterm_256color beside the real type xterm-256color.
  // Empty braces keep the defaults of Rendition.
  static const std::vector<TerminalType> types = {
      {"xterm_256color", "xterm-256color", {}},
      {"xterm", "xterm", {}},
      {"linux", "linux", {}},
      {"vt220", "vt220", {.colours = false}},
      {"screen", "screen", {}},
      {"xterm_256color_C_locale", "xterm-256color", {.utf8 = false}},
  };
  return types;
}

bool atMenu(const PtySession& session) {
  // The text alone could be there while drawing goes on, so the cursor must also be hidden and at
  // rest behind it: the prompt has 45 characters, and from column 16 it ends at 60, leaving the
  // cursor at 61.
  return session.rowText(15).find(kMenuPrompt) != std::string::npos && cursorAt(session, 15, 61) &&
         !session.cursor().visible;
}

bool atQuitQuestion(const PtySession& session) {
  // The same reckoning: 37 characters with the leading blanks, from column 16, put the cursor at
  // 53.
  return session.rowText(9).find(kQuitQuestion) != std::string::npos && cursorAt(session, 9, 53) &&
         !session.cursor().visible;
}

bool waitForMenu(PtySession& session) {
  return session.waitFor([&] { return atMenu(session); });
}

bool waitForQuitQuestion(PtySession& session) {
  return session.waitFor([&] { return atQuitQuestion(session); });
}

::testing::AssertionResult menuBackIntact(PtySession& session) {
  if (!waitForMenu(session))
    return ::testing::AssertionFailure() << "no menu\n" << session.report();
  const Rendition& rendition = session.rendition();
  // Golden picture and sparkle both pass through shownAs, so the comparison below also fits
  // terminals without colours or UTF-8.
  const Picture expected = parsePicture(shownAs(goldenPicture("menu.txt"), rendition));
  // The interlude sparkle's blocks, light blue and light green, as this terminal shows them.
  const Picture sparkle = parsePicture(shownAs(
      drawPicture(
          1, 2,
          [](int, int column) {
            // Two cells are enough as a sample: column 0 gives the light blue attribute, column 1
            // the light green one, and the glyph is the same in both.
            return PictureCell{U'\u2588', column == 0 ? attr::kLightBlue : attr::kLightGreen};
          },
          {}),
      rendition));
  // The menu shows before the whole of its frame may have arrived: every cell is looked at
  // until it is right or the deadline has passed.
  const auto check = [&]() -> ::testing::AssertionResult {
    const Picture shown = parsePicture(session.picture());
    std::string problems;
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        const char32_t glyph = shown.glyphs[row][column];
        const char attribute = shown.attributes[row][column];
        const bool inPanel = row >= 5 && row <= 16 && column >= 16 && column <= 61;
        // Inside the panel glyph and attribute must both match. Outside it a blank passes with any
        // attribute, but a block only in one of the two sparkle attributes.
        const bool good = inPanel ? glyph == expected.glyphs[row][column] &&
                                        attribute == expected.attributes[row][column]
                                  : glyph == U' ' || (glyph == sparkle.glyphs[0][0] &&
                                                      (attribute == sparkle.attributes[0][0] ||
                                                       attribute == sparkle.attributes[0][1]));
        if (!good) problems += " (" + std::to_string(row) + ", " + std::to_string(column) + ")";
      }
    }
    if (problems.empty()) return noDefaultColours(session);
    return ::testing::AssertionFailure() << "wrong cells:" << problems << "\n" << session.picture();
  };
  session.waitFor([&] { return static_cast<bool>(check()); });
  // Checked once more after the wait, whose own result is dropped, so that a failure lists the
  // cells still wrong.
  return check();
}

::testing::AssertionResult answerPointsTest(PtySession& session, const Answers& answers) {
  session.typeText("1");
  for (const auto& [text, keys] : std::initializer_list<std::pair<std::string, std::string>>{
           {"Just hit ENTER to continue", "\r"},
           {"Just hit ENTER to start", "\r"},
           {"Please enter 1 to 5 above....", answers.qualification},
           {"Please enter 1 to 10 above....", answers.experience},
           {"Please enter 1 to 6 above....", answers.age},
           {"Do you have at least NZ $ 100,000 settlement funds ?", answers.funds},
       }) {
    if (auto typed = typeAt(session, text, keys); !typed) return typed;
  }
  // The question about further blocks is expected only after exactly "y"; with any other answer
  // the walk goes straight on to the sponsor.
  if (answers.funds == "y") {
    if (auto typed = typeAt(session, "How many OTHER blocks", answers.blocks); !typed) return typed;
  }
  if (auto typed = typeAt(session, "[1]  Family sponser", answers.sponsor); !typed) return typed;
  if (auto typed =
          typeAt(session, "Do you have an offer of skilled employment ?", answers.jobOffer);
      !typed) {
    return typed;
  }
  // Title and prompt are both required, since the title in row 0 may arrive before the rest of the
  // screen.
  if (!session.waitFor([&] {
        return session.rowText(0) == "RESULTS OF POINTS TEST" && session.contains(" to continue");
      })) {
    return ::testing::AssertionFailure() << "no results screen\n" << session.report();
  }
  return ::testing::AssertionSuccess();
}

pid_t waitForPidFile(PtySession& session, const std::string& file) {
  pid_t pid = -1;
  session.waitFor([&] {
    const std::string text = readFile(file);
    // The closing newline shows that the number is complete; without it, 1234 could be read as 12
    // while it is being written.
    if (text.empty() || text.back() != '\n') return false;
    pid = static_cast<pid_t>(std::stol(text));
    return true;
  });
  return pid;
}

::testing::AssertionResult processGroupGone(PtySession& session, pid_t group) {
  // Signal 0 delivers nothing and only tests for existence, and a negative id means the whole
  // group. Another error, such as EPERM, still means that a process is there.
  const auto gone = [group] { return ::kill(-group, 0) != 0 && errno == ESRCH; };
  if (session.waitFor(gone, Milliseconds(2000))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "process group " << group << " lives on";
}

char processStateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return '?';
  // After the name, which may hold blanks and brackets of its own.
  const std::size_t end = line.rfind(')');
  // In "7 (a b) S 1" the last bracket is at index 6 and the state S at 8, past one blank.
  return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : '?';
}

std::string compiledEntry(const TemporaryDirectory& directory, const std::string& source) {
  const std::string file = directory.file("entry.src");
  const std::string database = directory.file("terminfo");
  writeFile(file, source);
  const std::string command = "tic -x -o '" + database + "' '" + file + "' 2>/dev/null";
  // The exit status is the only sign of a failed compile, as the messages of tic are discarded;
  // the path is returned either way.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return database;
}

::testing::AssertionResult quitFromMenu(PtySession& session) {
  session.typeText("\r");
  if (!waitForQuitQuestion(session)) {
    return ::testing::AssertionFailure() << "no quit question\n" << session.report();
  }
  session.typeText("y");
  const std::optional<ExitStatus> status = session.waitForExit();
  // No status means the program did not end in time, which is told apart from a wrong status in
  // the message.
  if (!status || !status->exitedWith(0)) {
    return ::testing::AssertionFailure() << (status ? describe(*status) : "still running") << "\n"
                                         << session.report();
  }
  if (!session.waitForRow(1, "Thanks for using V3.0 of the Veltrane")) {
    return ::testing::AssertionFailure() << "no farewell\n" << session.report();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace veltrane::e2e

namespace veltrane::e2e {
// Runs each TEST_P of ProgramTest once per terminal, under names such as
// Terminals/ProgramTest.QuitQuestionStandsOnTheBackdrop/vt220.
INSTANTIATE_TEST_SUITE_P(Terminals, ProgramTest, ::testing::ValuesIn(terminalTypes()), termName);
}  // namespace veltrane::e2e
