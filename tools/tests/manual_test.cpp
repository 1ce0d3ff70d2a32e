// The manual page against what the user is shown elsewhere: every key that the README's key
// table and the companion programs' status lines name is in its KEYS section, and it says the
// version that the program says.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "companions/programs.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/memory_terminal.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace veltrane {
namespace {

using test_support::readFile;

const std::string kManual = VELTRANE_SOURCE_DIR "/docs/veltrane.1";

// The standard output of a shell command line.
std::string outputOf(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

// The KEYS section of the page as man shows it in ASCII, without hyphenation, every run of
// blanks and line ends as one blank.
std::string manualKeysSection() {
  const std::string page =
      outputOf("MANWIDTH=80 LC_ALL=C man --nh --nj -l '" + kManual + "' 2>/dev/null");
  const std::size_t start = page.find("\nKEYS\n");
  if (start == std::string::npos) return "";
  std::size_t end = start + 1;
  do {
    end = page.find('\n', end + 1);
  } while (end != std::string::npos && end + 1 < page.size() && !std::isupper(page[end + 1]));
  std::string section;
  for (char c : page.substr(start, end - start)) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!section.empty() && section.back() != ' ') section += ' ';
    } else {
      section += c;
    }
  }
  return section + ' ';
}

// Whether text holds name as a whole: not inside a longer word.
bool namesKey(const std::string& text, const std::string& name) {
  const auto wordCharacter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)); };
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const bool clearBefore = at == 0 || !wordCharacter(text[at - 1]);
    const std::size_t after = at + name.size();
    if (clearBefore && (after == text.size() || !wordCharacter(text[after]))) return true;
  }
  return false;
}

struct Word {
  std::string text;
  std::string before;  // the separator before it
  std::string after;   // and after it
};

// Words of letters and digits, "Ctrl-C" and "Ctrl-\" included, with what lies between them.
std::vector<Word> wordsOf(std::string_view line) {
  std::vector<Word> words;
  std::string separator;
  for (std::size_t i = 0; i < line.size();) {
    const auto letterOrDigit = [&](std::size_t at) {
      return at < line.size() && std::isalnum(static_cast<unsigned char>(line[at]));
    };
    if (!letterOrDigit(i)) {
      separator += line[i++];
      continue;
    }
    std::size_t end = i;
    while (letterOrDigit(end) ||
           (line[end] == '-' && end > i &&
            (letterOrDigit(end + 1) || (end + 1 < line.size() && line[end + 1] == '\\')))) {
      end += line[end] == '-' && line.substr(i, end - i) == "Ctrl" && line[end + 1] == '\\' ? 2 : 1;
    }
    if (!words.empty()) words.back().after = separator;
    words.push_back({std::string(line.substr(i, end - i)), separator, ""});
    separator.clear();
    i = end;
  }
  if (!words.empty()) words.back().after = separator;
  return words;
}

// How key names are spelt on the screens and in the README, and what the manual calls them.
const std::map<std::string, std::string> kKeyNames = {
    {"Enter", "Enter"},     {"ENTER", "Enter"},   {"Esc", "Escape"},     {"ESC", "Escape"},
    {"Escape", "Escape"},   {"ESCAPE", "Escape"}, {"Space", "Space"},    {"SPACE", "Space"},
    {"PgDn", "Page Down"},  {"PgUp", "Page Up"},  {"Bksp", "Backspace"}, {"Backspace", "Backspace"},
    {"Home", "Home"},       {"HOME", "Home"},     {"End", "End"},        {"END", "End"},
    {"Up", "Up"},           {"Down", "Down"},     {"Tab", "Tab"},        {"Page Down", "Page Down"},
    {"Page Up", "Page Up"},
};

// The keys that a line of text names, as the manual calls them. A single letter or digit is a
// key where it stands alone, joined to others by "/", ",", ":", "or" or "to"; a word that
// stands so but is no key name known here fails the test, so that no key goes unchecked.
std::set<std::string> keysNamedIn(std::string_view line) {
  const std::vector<Word> words = wordsOf(line);
  const auto linked = [](const std::string& separator) {
    return separator.find_first_of("/,:") != std::string::npos;
  };
  std::set<std::string> keys;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& word = words[i];
    const std::string previous = i > 0 ? words[i - 1].text : "";
    const std::string next = i + 1 < words.size() ? words[i + 1].text : "";
    if (word.text == "Page" && (next == "Down" || next == "Up") && word.after == " ") {
      keys.insert(kKeyNames.at("Page " + next));
      ++i;
    } else if (const auto known = kKeyNames.find(word.text); known != kKeyNames.end()) {
      keys.insert(known->second);
    } else if (word.text.starts_with("Ctrl-")) {
      keys.insert(word.text);
    } else if (word.text.size() == 1 && word.text != "a" && word.text != "A" &&
               (linked(word.before) || linked(word.after) || previous == "or" || next == "or" ||
                previous == "to" || next == "to" || words.size() == 1)) {
      keys.insert(word.text);
    } else if (word.before.ends_with('/') || word.after.starts_with('/') ||
               word.after.starts_with(':')) {
      ADD_FAILURE() << "\"" << word.text << "\" in \"" << line
                    << "\" reads as a key: teach this test its name";
    }
  }
  return keys;
}

// The rows of the key table of the README: its Key and What it does columns.
std::vector<std::string> readmeKeyTable() {
  std::istringstream readme(readFile(VELTRANE_SOURCE_DIR "/README.md"));
  std::vector<std::string> cells;
  bool inKeys = false;
  int row = 0;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("## ")) inKeys = line == "## Keys";
    if (!inKeys || !line.starts_with("|") || row++ < 2) continue;  // the heading, the rule
    std::vector<std::string> columns;
    for (std::size_t at = 1, bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1) {
      columns.push_back(line.substr(at, bar - at));
    }
    if (columns.size() == 3) {
      cells.push_back(columns[1]);
      cells.push_back(columns[2]);
    }
  }
  return cells;
}

// The bottom rows each companion program shows while it reads keys: the first and the last
// page of a text, and the map's prompt.
std::map<std::string, std::set<std::string>> companionStatusLines() {
  std::map<std::string, std::set<std::string>> lines;
  for (const CompanionProgram& program : companionPrograms()) {
    MemoryTerminal terminal({key::extended(key::kEnd), key::kEscape});
    terminal.keepScreensAtKeys(true);
    Console console(terminal);
    try {
      program.screen(console);
    } catch (const EndOfInput&) {
    }
    for (const Screen& screen : terminal.screensAtKeys()) {
      lines[std::string(program.name)].insert(test_support::rowText(screen, kRows - 1));
    }
  }
  return lines;
}

TEST(ManualPage, NamesEveryKeyOfTheReadmeKeyTableAndTheCompanionsStatusLines) {
  const std::string keysSection = manualKeysSection();
  ASSERT_FALSE(keysSection.empty()) << "no KEYS section in " << kManual;

  std::map<std::string, std::set<std::string>> sources;  // where the keys come from
  for (const std::string& cell : readmeKeyTable()) {
    sources["the README's key table"].merge(keysNamedIn(cell));
  }
  for (const auto& [program, rows] : companionStatusLines()) {
    for (const std::string& row : rows) sources[program + "'s status line"].merge(keysNamedIn(row));
  }
  ASSERT_EQ(sources.size(), 1 + companionPrograms().size());
  for (const auto& [source, keys] : sources) {
    SCOPED_TRACE(source);
    EXPECT_FALSE(keys.empty()) << "no key found";
    for (const std::string& key : keys) {
      EXPECT_TRUE(namesKey(keysSection, key)) << "the manual's KEYS section lacks " << key;
    }
  }
}

TEST(ManualPage, KeyNamesAreReadFromTheTextAsAUserReadsThem) {
  const struct {
    std::string_view line;
    std::set<std::string> keys;
  } cases[] = {
      {" Page 1 of 12   Enter/Space/PgDn: next  PgUp/Bksp: back  Home/End  Esc/Q: menu",
       {"Enter", "Space", "Page Down", "Page Up", "Backspace", "Home", "End", "Escape", "Q"}},
      {"Press ENTER, ESC, q or Q to return to the menu", {"Enter", "Escape", "q", "Q"}},
      {" 1 to 6 ", {"1", "6"}},
      {" P or p ", {"P", "p"}},
      {" y ", {"y"}},
      {" a number, then Enter ", {"Enter"}},
      {" asks \"DO YOU REALLY WANT TO QUIT ?\"; y or Y ends the program ", {"y", "Y"}},
      {" ends the program at once; Ctrl-C or Ctrl-\\ ", {"Ctrl-C", "Ctrl-\\"}},
      {"Use Page Down to read on", {"Page Down"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keysNamedIn(c.line), c.keys) << c.line;
  }
}

TEST(ManualPage, SaysTheVersionOfTheProgram) {
  const std::string version = outputOf("'" VELTRANE_PROGRAM "' --version");
  ASSERT_TRUE(version.starts_with("veltrane ")) << version;
  const std::string number = version.substr(9, version.find('\n') - 9);
  std::istringstream page(readFile(kManual));
  std::string heading;
  while (std::getline(page, heading) && !heading.starts_with(".TH ")) {
  }
  EXPECT_NE(heading.find("\"Veltrane " + number + "\""), std::string::npos) << heading;
}

}  // namespace
}  // namespace veltrane
