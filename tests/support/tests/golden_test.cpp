// The golden files' comparisons: a transcript compared line by line, with a diff that names
// each line that differs, and pictures that are not whole read no further than they go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/picture.h"

namespace veltrane::test_support {
namespace {

constexpr const char* kTranscript = "lines_points_test.txt";

// The transcript as its golden file holds it, after the file's two comment lines.
std::string transcript() {
  const std::string file = readFile(goldenPath(kTranscript));
  std::size_t at = 0;
  while (file.compare(at, 1, "#") == 0) at = file.find('\n', at) + 1;
  return file.substr(at);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(GoldenText, NamesEachLineThatDiffers) {
  ASSERT_FALSE(updatingGolden()) << "this test compares; it writes no golden file";
  const std::string golden = transcript();
  ASSERT_TRUE(matchesGoldenText(golden, kTranscript));
  const std::string file = goldenPath(kTranscript) + ":";
  const struct {
    const char* name;
    std::string seen;
    std::vector<std::string> lines;  // each in the message, in this order
  } cases[] = {
      {"a word changed",
       replaced(golden, "TOTAL SCORE IS", "GRAND TOTAL IS"),
       {file + "86: - TOTAL SCORE IS 19", file + "86: + GRAND TOTAL IS 19"}},
      {"a line more",
       replaced(golden, "Veltrane\n", "Veltrane\nVeltrane\n"),
       {file + "4: + Veltrane"}},
      {"a line less",
       replaced(golden, "[2] Immigration Information\n", ""),
       {file + "5: - [2] Immigration Information"}},
      {"no line feed at the end",
       golden.substr(0, golden.size() - 1),
       {"(no line feed at the end)"}},
      {"a carriage return",
       replaced(golden, "Veltrane\n", "Veltrane\r\n"),
       {file + "3: - Veltrane\n", file + "3: + Veltrane\\x0D\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ::testing::AssertionResult result = matchesGoldenText(c.seen, kTranscript);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      at = message.find(line, at);
      ASSERT_NE(at, std::string::npos) << line << "\nin\n" << message;
    }
  }
}

// Text that is not a whole picture is compared as it is: no row is read past its end.
TEST(GoldenPicture, TextThatIsNoWholePictureIsTakenAsItIs) {
  const std::string whole = "cursor 0 0 shown\nab|\ncd|\n\n..|\n.1|\nlegend\n";
  ASSERT_FALSE(parsePicture(whole).glyphs.empty());
  const char* broken[] = {
      "cursor 0 0 shown\nab|\nc|\n\n..|\n..|\nlegend\n",  // a short row of glyphs
      "cursor 0 0 shown\nab|\ncd|\n\n..|\nlegend\n",      // a row of attributes missing
      "cursor 0 0 shown\nab|\ncd|\n\n..|\n.|\nlegend\n",  // a short row of attributes
      "cursor 0 0 shown\nab|\ncd|\n\n..|\n..|\n",         // no legend
      "Veltrane\n[1] RUN the test\n\nThis program is\n",  // a transcript
      "",
  };
  for (const std::string text : broken) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(parsePicture(text).glyphs.empty());
    EXPECT_EQ(blocksAsSeen(text), text);
    EXPECT_EQ(shownAs(text, {.colours = false, .utf8 = false}), text);
  }
}

}  // namespace
}  // namespace veltrane::test_support
