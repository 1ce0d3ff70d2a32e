/*
 * Turns the argument list into either an exit status or leave to start. answerCommandLine looks
 * each argument up in kOptions through optionNamed and passes a match to answerOption; an argument
 * that cannot be taken ends in refuse. Answers go to the stream the caller gives, complaints to
 * standard error, and the only thing noted for later is in the caller's CommandLine.
 */
#include "shell/command_line.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "shell/settings.h"

namespace veltrane {

namespace {

// Each line carries its own newline, since writeAll adds none. Nothing ties this text to kOptions,
// so an option added there has to be described here by hand.
constexpr std::string_view kUsage =
    "Usage: veltrane [--lines] [-h | --help | -V | --version]\n"
    "\n"
    "Veltrane is a points assessor for people who consider emigrating to New Zealand\n"
    "in the general (skilled) category, by the rules of January 1995. It runs in a\n"
    "terminal of at least 80x25: a points test, its results, a printed report, and\n"
    "five companion programs (immigration information, three FAQs, a map).\n"
    "\n"
    "Keys:\n"
    "  1 to 6                at the menu: the points test or a companion program\n"
    "  Enter, any other key  at the menu: asks whether to quit; y or Y quits\n"
    "  a digit               at the choice questions: answers at once, no Enter\n"
    "  a number, then Enter  at the work experience and further blocks questions\n"
    "  y                     at the funds and job offer questions: yes (Y is no)\n"
    "  P or p                at the results screen: prints the report\n"
    "  Ctrl-C                ends the program at once\n"
    "  Space, PgDn, PgUp     in the companion texts: the next and the previous page\n"
    "  Esc, q, Q             in the companion texts and the map: back to the menu\n"
    "\n"
    "Environment:\n"
    "  VELTRANE_PRINTER      where the report goes: lp or lp:QUEUE for the spooler,\n"
    "                        a file or device, or |command;\n"
    "                        unset or empty: veltrane.prn in the current directory\n"
    "  TERM                  the terminal's type\n"
    "  LC_ALL, LANG          a UTF-8 locale shows blocks and lines, any other ASCII\n"
    "  NO_COLOR              set and not empty: no colours\n"
    "  ESCDELAY              milliseconds to wait after Escape for the rest of a key\n"
    "  VELTRANE_LINES        1: line mode, as --lines\n"
    "\n"
    "Options:\n"
    "  --lines               line mode: every screen as plain lines of text, every\n"
    "                        answer a line (for screen readers, plain terminals and\n"
    "                        pipes; on by itself when TERM is dumb or the output is\n"
    "                        not a terminal)\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the name and version and exit\n"
    "\n"
    "The manual tells all: man veltrane\n";

constexpr std::string_view kVersion = "veltrane " VELTRANE_VERSION "\n";

// The flush is part of the test because fwrite may only fill the stream's buffer: a full disk can
// first show when the bytes are flushed, and --help would otherwise report success for lost
// output.
int writeAll(std::string_view text, std::FILE* out) {
  if (std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0) {
    return 0;
  }
  std::fprintf(stderr, "veltrane: cannot write to standard output: %s\n", std::strerror(errno));
  return 1;
}

// The options, each with its short form (none: empty) and its long form; what each does is in
// answerOption.
enum class OptionName { kHelp, kVersion, kLines };
struct Option {
  std::string_view shortForm;
  std::string_view longForm;
  OptionName name;
};
// The size must equal the number of rows. With a larger one the spare entry would have an empty
// long form, which optionNamed would match against an empty argument.
constexpr std::array<Option, 3> kOptions = {{
    {"-h", "--help", OptionName::kHelp},
    {"-V", "--version", OptionName::kVersion},
    {"", "--lines", OptionName::kLines},
}};

// The status when the option decides, or nothing when the arguments after it are read on.
std::optional<int> answerOption(OptionName name, std::FILE* out, CommandLine& commandLine) {
  // Only --lines leaves the switch, so "veltrane --lines --version" notes line mode and still goes
  // on to print the version.
  switch (name) {
    case OptionName::kHelp:
      return writeAll(kUsage, out);
    case OptionName::kVersion:
      return writeAll(kVersion, out);
    case OptionName::kLines:
      commandLine.lines = true;
      break;
  }
  return std::nullopt;
}

// A command line the program does not take: the reason, which names the argument as given
// (made printable, so that no byte of it acts on the terminal), and where the usage is.
int refuse(const std::string& reason) {
  std::fprintf(stderr, "veltrane: %s\nTry 'veltrane --help' for more information.\n",
               reason.c_str());
  return 2;
}

// The option that argument names exactly, or null.
const Option* optionNamed(std::string_view argument) {
  // The test for an empty short form matters for --lines, which has none: without it an empty
  // argument would equal that blank and switch line mode on.
  for (const Option& option : kOptions) {
    if (argument == option.longForm ||
        (!option.shortForm.empty() && argument == option.shortForm)) {
      return &option;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<int> answerCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     CommandLine& commandLine) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") {
      // Whatever follows is no option, and the program takes no other arguments.
      if (i + 1 < argc)
        return refuse("unexpected argument '" + asPrintableAscii(argv[i + 1]) + "'");
      break;
    }
    if (const Option* option = optionNamed(argument)) {
      // The condition tests whether a status is present, not its value, so the 0 of a written
      // usage text also returns here.
      if (const auto status = answerOption(option->name, out, commandLine)) return status;
      continue;
    }
    // Exact names were handled above, so this catches a long option with a value attached:
    // "--help=all" is told that --help takes none, while "--helpful" has no equals sign and falls
    // through to the general refusal.
    for (const Option& option : kOptions) {
      if (argument.starts_with(std::string(option.longForm) + "=")) {
        return refuse("option '" + std::string(option.longForm) + "' doesn't allow an argument");
      }
    }
    // A lone "-" and an empty argument count as plain arguments. The size test comes first because
    // front() must not be called on an empty view. Short options are not split, so "-hV" is
    // refused whole.
    const bool isOption = argument.size() > 1 && argument.front() == '-';
    return refuse((isOption ? "unrecognised option '" : "unexpected argument '") +
                  asPrintableAscii(argument) + "'");
  }
  return std::nullopt;
}

}  // namespace veltrane
