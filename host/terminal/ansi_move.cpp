/*
 * Recognises a terminfo format once, in a constructor, and later builds output from the few fields
 * kept. AnsiMove takes its format apart piece by piece, while AnsiColour compares the whole text
 * with a table. An unmatched format leaves the default fields, so usable() is false; check it
 * before write, which does not test it, whereas expand then returns an empty string.
 */
#include "host/terminal/ansi_move.h"

#include <array>
#include <charconv>
#include <string>

namespace veltrane {

AnsiMove::AnsiMove(std::string_view format) {
  const auto take = [&format](std::string_view part) {
    if (!format.starts_with(part)) return false;
    format.remove_prefix(part.size());
    return true;
  };
  if (!take("\x1b[")) return;
  const bool oneBased = take("%i");
  if (!take("%p1%d")) return;
  const bool twoParameters = take(";%p2%d");
  // Exactly one byte may remain, in the range of ANSI final bytes; anything after it, such as
  // padding, rejects the format. The fields are set only past this test, so a rejected format
  // leaves none half set.
  if (format.size() != 1 || format[0] < '@' || format[0] > '~') return;
  final_ = format[0];
  oneBased_ = oneBased;
  twoParameters_ = twoParameters;
}

// The byte count must stay equal to what length() computes, since CellPainter picks moves by that.
// With %i and two parameters, 0 and 9 give ESC [ 1 ; 10 and the final byte.
void AnsiMove::write(int first, int second, MoveBytes& out) const {
  char* at = out.bytes.data();
  char* const end = at + out.bytes.size();  // room for two numbers of any size and three bytes
  *at++ = '\x1b';
  *at++ = '[';
  at = std::to_chars(at, end, first + (oneBased_ ? 1 : 0)).ptr;
  if (twoParameters_) {
    *at++ = ';';
    at = std::to_chars(at, end, second + (oneBased_ ? 1 : 0)).ptr;
  }
  *at++ = final_;
  out.length = static_cast<std::size_t>(at - out.bytes.data());
}

namespace {

struct ColourForm {
  std::string_view foreground;
  std::string_view background;
};
constexpr std::array<ColourForm, 5> kColourForms = {{
    {"\x1b[3%p1%dm", "\x1b[4%p1%dm"},
    {"\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m", "\x1b[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m"},
    {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
     "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"},
    {"\x1b[38;5;%p1%dm", "\x1b[48;5;%p1%dm"},
    {"\x1b[3%?%p1%{1}%=%t4%e%p1%{3}%=%t6%e%p1%{4}%=%t1%e%p1%{6}%=%t3%e%p1%d%;m",
     "\x1b[4%?%p1%{1}%=%t4%e%p1%{3}%=%t6%e%p1%{4}%=%t1%e%p1%{6}%=%t3%e%p1%d%;m"},
}};

}  // namespace

AnsiColour::AnsiColour(std::string_view format) {
  // Runs parallel to kColourForms: a row added or moved there needs the same change here.
  constexpr std::array<Form, kColourForms.size()> kForms = {
      Form::kEight, Form::kSixteen, Form::kTwoHundredFiftySix, Form::kIndexed, Form::kPcOrder};
  for (std::size_t at = 0; at < kColourForms.size(); ++at) {
    if (format == kColourForms[at].foreground || format == kColourForms[at].background) {
      form_ = kForms[at];
      background_ = format == kColourForms[at].background;
      return;
    }
  }
}

std::string AnsiColour::expand(int colour) const {
  const std::string_view kind = background_ ? "4" : "3";
  std::string text = "\x1b[";
  switch (form_) {
    case Form::kNone:
      return {};
    case Form::kEight:
      text += kind;
      text += std::to_string(colour);
      break;
    case Form::kSixteen:
      // Bright colours count from 8 again: 12 gives 94 as a foreground and 104 as a background.
      text += colour < 8 ? kind : background_ ? "10" : "9";
      text += std::to_string(colour < 8 ? colour : colour - 8);
      break;
    case Form::kTwoHundredFiftySix:
      if (colour < 16) {
        text += colour < 8 ? kind : background_ ? "10" : "9";
        text += std::to_string(colour < 8 ? colour : colour - 8);
      } else {
        text += background_ ? "48;5;" : "38;5;";
        text += std::to_string(colour);
      }
      break;
    case Form::kIndexed:
      text += background_ ? "48;5;" : "38;5;";
      text += std::to_string(colour);
      break;
    case Form::kPcOrder: {
      constexpr std::array<int, 7> kAnsi = {0, 4, 2, 6, 1, 5, 3};  // PC's 1, 3, 4 and 6 swapped
      text += kind;
      // Colours from 7 up bypass the table, as the format's last branch prints them unchanged; a
      // negative one would index outside it.
      text += std::to_string(colour < 7 ? kAnsi[static_cast<std::size_t>(colour)] : colour);
      break;
    }
  }
  text += 'm';
  return text;
}

}  // namespace veltrane
