// Keys and window sizes at the program's own screens: a key of two codes, Backspace in a typed
// answer, a window too small for the screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/golden.h"
#include "tests/e2e/program_support.h"

namespace veltrane::e2e {
namespace {

// The current score shown on the age screen: what the work-experience answer gave.
bool ageScreenShowsScore(PtySession& session, int score) {
  return session.waitFor([&] {
    return session.contains("Please enter 1 to 6 above....") &&
           session.rowText(0) ==
               "Current score: " + std::to_string(score) + "   (29 is magic number)";
  });
}

TEST_P(ProgramTest, F1AtTheMenuOpensTheQuitQuestionAndItsSecondCodeAnswersIt) {
  auto session = startedAtMenu(program());
  session->typeFunctionKey(1);  // 0 opens the quit question, 59 answers it: not y, so the menu
  ASSERT_TRUE(session->waitFor([&] { return !atMenu(*session); })) << session->report();
  EXPECT_TRUE(waitForMenu(*session)) << session->report();
  EXPECT_TRUE(session->running());
}

TEST_P(ProgramTest, BackspaceEditsTheTypedAnswer) {
  struct Case {
    const char* name;
    std::function<void(PtySession&)> erase;
  };
  const std::vector<Case> cases = {
      {"the terminal's own key", [](PtySession& s) { s.typeKey(VTERM_KEY_BACKSPACE); }},
      {"DEL", [](PtySession& s) { s.sendBytes("\x7f"); }},
      {"Ctrl-H", [](PtySession& s) { s.sendBytes("\b"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = startedAtMenu(program());
    session->typeText("1\r\r\r");
    ASSERT_TRUE(session->waitForText("Please enter 1 to 10 above....")) << session->report();
    session->typeText("19");
    ASSERT_TRUE(session->waitForRow(24, "above....19")) << session->report();
    c.erase(*session);
    ASSERT_TRUE(session->waitFor([&] { return session->rowText(24).ends_with("above....1"); }))
        << session->report();
    session->typeText("0\r");
    EXPECT_TRUE(ageScreenShowsScore(*session, 10)) << session->report();
  }
}

TEST_P(ProgramTest, SmallWindowShowsTheNoticeAndTheKeyWaitsForTheRepaint) {
  auto session = startedAtMenu(program());
  session->resize(20, 60);
  ASSERT_TRUE(session->waitFor([&] {
    return session->rowText(0) == "Please make this window at least 80x25." &&
           session->rowText(15).empty();
  })) << session->report();
  ASSERT_TRUE(session->waitFor([&] { return session->processState().state == 'S'; }));
  const long switches = session->processState().voluntarySwitches;
  session->typeText("\r");  // would open the quit question
  ASSERT_TRUE(session->waitFor([&] { return session->unreadInput() == 1; }));
  EXPECT_EQ(session->processState().voluntarySwitches, switches) << "woken by the key";
  EXPECT_TRUE(session->contains("Please make this window")) << session->report();

  // Grown back: the menu comes first, whole, and only then the key's quit question. Every
  // state the screen passes through is looked at, so that the order shows.
  const std::string menu = goldenPicture("menu.txt");
  session->setReadSize(1);
  session->resize(25, 80);
  std::string firstMenu;
  ASSERT_TRUE(session->waitFor([&] {
    if (!atMenu(*session) || session->rowText(24).empty()) return false;
    firstMenu = session->picture();
    return true;
  })) << session->report();
  EXPECT_EQ(firstMenu, menu) << "the menu was not repainted in full before the key";
  session->setReadSize(4096);
  EXPECT_TRUE(waitForQuitQuestion(*session)) << session->report();
}

}  // namespace
}  // namespace veltrane::e2e
