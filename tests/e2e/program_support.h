// The program under test on its pseudo-terminal, and the ways through its screens.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/e2e/pty_session.h"

namespace veltrane::e2e {

// The menu is up and waits for its key; the quit question likewise.
bool atMenu(const PtySession& session);
bool atQuitQuestion(const PtySession& session);
bool waitForMenu(PtySession& session);
bool waitForQuitQuestion(PtySession& session);

// Waits for the menu after an action: its panel cell for cell as at the start, and around it
// only the blocks of the interlude sparkle (light blue, light green) and blanks, so that
// nothing of the screen before survives.
::testing::AssertionResult menuBackIntact(PtySession& session);

// The answers of one run of the points test, as typed ("\r" is Enter).
struct Answers {
  std::string qualification = "\r";
  std::string experience = "\r";  // a line, with its Enter
  std::string age = "\r";
  std::string funds = "\r";
  std::string blocks;  // a line, only after y at the funds question
  std::string sponsor = "\r";
  std::string jobOffer = "\r";
};

// From the menu: key 1, both introduction pages and every question, each typed once its screen
// shows, up to the results screen with its prompt.
::testing::AssertionResult answerPointsTest(PtySession& session, const Answers& answers);

// Ends the program from the menu with Enter and y, and checks the farewell and status 0.
::testing::AssertionResult quitFromMenu(PtySession& session);

// A directory of its own for a test, removed with everything in it at the end.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text, bool executable = false);

// Both passes of every program suite: 16 colours, then 8. The program runs in a directory of
// its own, where the default printer file lands.
class ProgramTest : public ::testing::TestWithParam<std::string> {
 protected:
  Launch program() const;
  bool sixteenColours() const { return GetParam() == "xterm-256color"; }
  // Starts the program and waits for the menu over the opening sparkle.
  static std::unique_ptr<PtySession> startedAtMenu(const Launch& launch);

  TemporaryDirectory directory_;
};

std::string termName(const ::testing::TestParamInfo<std::string>& info);

}  // namespace veltrane::e2e
