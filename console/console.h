// The operations every screen is drawn and read with, over a Screen and a Terminal.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/random_numbers.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace veltrane {

// The keys of a yes-or-no question, in words: only the lower-case y is yes.
inline constexpr std::string_view kYesOrNoKeys = "y for yes, any other key for no";

// Thrown by readKeyEcho when the input has ended: no key can ever come.
struct EndOfInput {};

class Console {
 public:
  explicit Console(Terminal& terminal) : terminal_(terminal) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void clearScreen() { screen_.clear(); }
  void moveCursor(std::int16_t row, std::int16_t column) { screen_.moveCursor(row, column); }
  void putAttrText(std::string_view text, std::uint8_t attribute) {
    screen_.putAttrText(text, attribute);
  }
  // One cell written where it says, without moving the cursor; and every cell.
  void putCell(std::int16_t row, std::int16_t column, std::uint8_t character,
               std::uint8_t attribute) {
    screen_.putCell(row, column, {character, attribute});
  }
  void putCells(const std::array<Cell, kRows * kColumns>& cells) { screen_.putCells(cells); }
  // Writes the format with each "%d" replaced by the next value in decimal; changes only the
  // characters of the cells, never their attributes.
  template <std::convertible_to<std::int16_t>... Values>
  void printText(std::string_view format, Values... values) {
    const std::array<std::int16_t, sizeof...(Values)> list{static_cast<std::int16_t>(values)...};
    printFormatted(format, list);
  }
  // The row goes on with the text of the row above: one message wrapped at words.
  void markContinued(std::int16_t row) { screen_.markContinued(row); }
  void cursorOff() { screen_.setCursorVisible(false); }
  void cursorOn() { screen_.setCursorVisible(true); }

  // Waits for one key and echoes it. Returns its character code 0-255, or -1 for Ctrl-Z. A key
  // without a character code returns 0, and its scan code on the next call. Throws EndOfInput
  // when no key can come.
  std::int16_t readKeyEcho();
  // The same, with the keys that answer it in a few words for a terminal that says the screen.
  std::int16_t readKeyEcho(std::string_view keysHint) {
    terminal_.hintKeys(keysHint);
    return readKeyEcho();
  }
  // Reads one signed decimal number, typed as a line, into target; false when none was stored
  // (the target then keeps its value). Text after the number stays for the next call.
  bool readNumber(std::int16_t& target);
  // The minimal standard generator: the same sequence on every run, each value in 0-32767.
  std::int16_t randomNumber() { return randomNumbers_.next(); }
  RandomNumbers& randomNumbers() { return randomNumbers_; }

  // The next readNumber reads a fresh line: what is left of the current one is dropped (the
  // report does this once its page is printed).
  void nextNumberFromFreshLine() { freshLine_ = true; }

  // Brings the terminal up to date now (it is also done at every wait for a key).
  void present() { terminal_.present(screen_); }
  // Brings the terminal up to date, then shows the picture over the screen's cells where the
  // terminal can show pictures; the cells are what shows elsewhere. The picture stays until
  // the screen changes: what its views show must live as long.
  void showPicture(const Picture& picture) { terminal_.showPicture(screen_, picture); }
  // Hands the terminal to another program for the length of a call, and takes it back.
  template <class Run>
  auto withTerminalHandedOver(Run run) {
    terminal_.handOver(screen_);
    struct TakeBack {
      Terminal& terminal;
      ~TakeBack() { terminal.takeBack(); }
    } takeBack{terminal_};
    return run();
  }

  const Screen& screen() const { return screen_; }

 private:
  void printFormatted(std::string_view format, std::span<const std::int16_t> values);
  // Reads a line into lineBuffer_ with echo; returns the number of characters stored.
  std::size_t readLine();

  static constexpr std::size_t kMaxLine = 511;        // characters of a line read
  static constexpr std::size_t kFormattedSize = 258;  // 257 characters

  Terminal& terminal_;
  Screen screen_;
  RandomNumbers randomNumbers_;
  int pendingScanCode_ = -1;
  std::array<char, kMaxLine + 1> lineBuffer_{};  // and a terminating zero
  std::size_t lineLength_ = 0;
  std::size_t pendingAt_ = 0;
  bool pending_ = false;
  bool freshLine_ = true;
};

}  // namespace veltrane
