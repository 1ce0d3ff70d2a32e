#include "tools/pictures.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/text.h"

namespace veltrane::tools {
namespace {

using test_support::rowText;

// The script's answers must reach the screens they are meant for: a key out of step would
// show other scores, or the pictures would not be found at all.
TEST(DocumentationPictures, TheScriptedRunShowsTheMenuTheAgeQuestionAndAPass) {
  const std::vector<Picture> pictures = documentationPictures();
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[0].fileName, "menu.svg");
  EXPECT_NE(rowText(pictures[0].screen, 0).find('\xdb'), std::string::npos)
      << "the menu stands over the sparkle";
  EXPECT_EQ(rowText(pictures[0].screen, 15).substr(16, 45),
            " Please choose 1 to 6 above, or ENTER to quit");
  EXPECT_FALSE(pictures[0].screen.cursorVisible());

  EXPECT_EQ(pictures[1].fileName, "question.svg");
  EXPECT_EQ(rowText(pictures[1].screen, 0), "Current score: 17   (29 is magic number)");
  EXPECT_TRUE(pictures[1].screen.cursorVisible());

  EXPECT_EQ(pictures[2].fileName, "results.svg");
  EXPECT_EQ(rowText(pictures[2].screen, 12),
            "TOTAL SCORE IS 32, OUT OF A MAXIMUM POSSIBLE 40 POINTS");
  EXPECT_EQ(rowText(pictures[2].screen, 19),
            "   CONGRATULATIONS... you have acheived a pass grade.....");
}

}  // namespace
}  // namespace veltrane::tools
