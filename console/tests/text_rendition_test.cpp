#include "console/text_rendition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/colours.h"

namespace veltrane {
namespace {

// Leaves the cursor just after the text, where a prompt would have it, so callers move it when
// that matters.
void put(Screen& screen, int row, int column, std::string_view text,
         std::uint8_t attribute = kNormalAttribute) {
  screen.moveCursor(row, column);
  screen.putAttrText(text, attribute);
}

// Ends each phrase with a line feed, so the expected strings show both the order and where one
// phrase parts from the next.
std::string wordsOf(const Screen& screen) {
  std::string lines;
  for (const ScreenPhrase& phrase : screenPhrases(screen)) lines += phrase.text + '\n';
  return lines;
}

const std::string kBlocks(10, '\xDB');

TEST(TextRendition, SaysTheWordsOfTheCellsAndNothingOfTheDecoration) {
  // In the last case the phrases at columns 40 and 42 count as one column and are read down to its
  // end before Dunedin, although Dunedin stands further left on row 1.
  const struct {
    const char* name;
    std::function<void(Screen&)> draw;
    const char* words;
  } cases[] = {
      {"a blank screen", [](Screen&) {}, ""},
      {"blanks closed up, the ends trimmed",
       [](Screen& s) { put(s, 3, 4, "Points scored for AGE FACTOR     :       6  out of 10"); },
       "Points scored for AGE FACTOR : 6 out of 10\n"},
      {"blocks, lines and shades around words part them",
       [](Screen& s) {
         put(s, 0, 0,
             kBlocks + "  Veltrane  " + kBlocks + "\xB0\xB1\xB2 Auckland \xDF\xDC Hamilton");
         put(s, 1, 0, std::string(60, '\xC4'));
         put(s, 2, 0, "\xC9\xCD\xCD\xBB [1] RUN the test \xBA");
       },
       "Veltrane\nAuckland\nHamilton\n[1] RUN the test\n"},
      {"the marks and pictographs say nothing, other letters of code page 437 do",
       [](Screen& s) {
         put(s, 0, 0, "\xFE over 300,000 \x04 \x07 \x01");
         put(s, 1, 0,
             "caf\x82 \x9C"
             "5");
       },
       "over 300,000\ncafé £5\n"},
      {"a glyph in its own background colour shows nothing",
       [](Screen& s) {
         put(s, 0, 0, "hidden", attr::onBackground(attr::kBlue, attr::kBlue));
         put(s, 0, 10, "shown", attr::onBackground(attr::kLightBlue, attr::kBlue));
       },
       "shown\n"},
      {"a rule of dashes or stars is decoration",
       [](Screen& s) {
         put(s, 0, 0, "----------------");
         put(s, 1, 0, "* * * *");
         put(s, 2, 0, "- General category");
       },
       "- General category\n"},
      {"a column beside a picture reads on before what lies to its side",
       [](Screen& s) {
         put(s, 0, 40, "CITY SIZES");
         put(s, 1, 0, kBlocks + " Dunedin");
         put(s, 1, 40, "\xFE over 300,000");
         put(s, 2, 42, "under 100,000");
         put(s, 3, 5, "Invercargill");
       },
       "CITY SIZES\nover 300,000\nunder 100,000\nDunedin\nInvercargill\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    c.draw(screen);
    // Takes the cursor away from the text drawn last, which would otherwise count as the prompt
    // and be moved to the end.
    screen.moveCursor(24, 79);
    EXPECT_EQ(wordsOf(screen), c.words);
  }
}

// The prompt has 19 characters from column 10, so column 29 is the first cell after it. There, one
// blank further on, or on its first character, it moves behind the text of row 8; elsewhere the
// phrases stay in row order.
TEST(TextRendition, ThePromptTheCursorStandsAtComesLast) {
  const struct {
    const char* name;
    int row;
    int column;
    const char* words;
  } cases[] = {
      {"just after the prompt", 5, 29, "Choose one\nA below\nPlease enter 1 to 5\n"},
      {"one blank after it", 5, 30, "Choose one\nA below\nPlease enter 1 to 5\n"},
      {"on its first character", 5, 10, "Choose one\nA below\nPlease enter 1 to 5\n"},
      {"far beyond it: no prompt", 5, 40, "Choose one\nPlease enter 1 to 5\nA below\n"},
      {"on another row: no prompt", 0, 0, "Choose one\nPlease enter 1 to 5\nA below\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    put(screen, 2, 0, "Choose one");
    put(screen, 5, 10, "Please enter 1 to 5");
    put(screen, 8, 0, "A below");
    screen.moveCursor(c.row, c.column);
    EXPECT_EQ(wordsOf(screen), c.words);
  }
}

TEST(TextRendition, EachWaitSaysOnlyWhatIsNew) {
  Screen screen;
  put(screen, 0, 0, "Current score: 0");
  put(screen, 2, 0, "Age Factors");
  put(screen, 9, 0, "Please enter 1 to 6");
  // The prompt takes columns 0 to 18, so this is the cell right after it.
  screen.moveCursor(9, 19);

  // Each object remembers what it has said itself, so both can follow the same screen without
  // changing the other's answers.
  TextRendition lines(TextRendition::Prompt::kEveryWait);
  TextRendition live(TextRendition::Prompt::kWhenNew);
  const std::string whole = "Current score: 0\nAge Factors\nPlease enter 1 to 6\n";
  EXPECT_EQ(lines.next(screen), whole);
  EXPECT_EQ(live.next(screen), whole);

  // The same screen again: the line terminal says its prompt once more, the live region nothing.
  EXPECT_EQ(lines.next(screen), "Please enter 1 to 6\n");
  EXPECT_EQ(live.next(screen), "");

  // The echo of a typed digit is not a new prompt.
  screen.echo('4');
  // The row now reads "Please enter 1 to 64" and the cursor has moved on to column 20, yet it
  // still counts as the prompt already said.
  EXPECT_EQ(live.next(screen), "");

  // The next question: the score changed, the heading did not.
  put(screen, 0, 0, "Current score: 8");
  // The blanks at the end wipe out the echoed 4 in column 19, which would otherwise stay on the
  // row as part of the new prompt.
  put(screen, 9, 0, "Please enter 1 to 3     ");
  screen.moveCursor(9, 19);
  EXPECT_EQ(live.next(screen), "Current score: 8\nPlease enter 1 to 3\n");
  // This object was not asked after the echo, so it compares with the first screen and still
  // leaves out the unchanged heading.
  EXPECT_EQ(lines.next(screen), "Current score: 8\nPlease enter 1 to 3\n");

  // After something else wrote to the terminal, the whole screen is said again.
  live.forget();
  // The heading comes back although its cells have not changed, because forget drops the memory of
  // what was said.
  EXPECT_EQ(live.next(screen), "Current score: 8\nAge Factors\nPlease enter 1 to 3\n");
}

// A question answered on its own screen, and the next question under it: the answer echoed
// after the question is no reason to say it again, on a line terminal nor in a live region;
// the keys that answer a question are said after it, in brackets.
TEST(TextRendition, AQuestionIsSaidOnceWithTheKeysThatAnswerIt) {
  for (const auto prompt : {TextRendition::Prompt::kEveryWait, TextRendition::Prompt::kWhenNew}) {
    Screen screen;
    put(screen, 0, 0, "Settlement Factors");
    put(screen, 3, 0, "Do you have the funds ?");
    TextRendition words(prompt);
    EXPECT_EQ(words.next(screen, "y for yes, any other key for no"),
              "Settlement Factors\nDo you have the funds ? (y for yes, any other key for no)\n");
    screen.echo('y');
    put(screen, 5, 0, "How many OTHER blocks: ");
    EXPECT_EQ(words.next(screen), "How many OTHER blocks:\n");
  }
}

// A message wrapped at words over rows that the screen marks as going on is one line; the row
// after it that is not marked, and the mark taken off by a write, part it again.
TEST(TextRendition, AMessageWrappedOverMarkedRowsIsOneLine) {
  Screen screen;
  put(screen, 7, 16, kBlocks);
  put(screen, 7, 27, "Report not printed: command failed");
  put(screen, 8, 27, "lp: Error - The printer or class does not");
  put(screen, 9, 27, "exist.");
  put(screen, 10, 27, "Try again later.");
  screen.markContinued(9);
  screen.markContinued(10);
  EXPECT_EQ(wordsOf(screen),
            "Report not printed: command failed\n"
            "lp: Error - The printer or class does not exist. Try again later.\n");
  put(screen, 10, 27, "Try again later.");
  EXPECT_EQ(wordsOf(screen),
            "Report not printed: command failed\n"
            "lp: Error - The printer or class does not exist.\nTry again later.\n");
  screen.clear();
  put(screen, 0, 0, "one");
  put(screen, 1, 0, "two");
  EXPECT_EQ(wordsOf(screen), "one\ntwo\n");
}

}  // namespace
}  // namespace veltrane
