/*
 * Ties each companion program's file name and title to the function that runs its screens. The
 * four text programs hand an embedded text to runPager, while the map goes to showMap. A caller
 * gets an entry from the table, by walking it or by name, and calls its screen function with a
 * Console, which returns when the user leaves.
 */
#include "companions/programs.h"

#include <algorithm>
#include <array>

#include "companions/embedded.h"
#include "companions/map_program.h"
#include "companions/pager.h"

namespace veltrane {

namespace {

constexpr std::string_view kInformationTitle = "Veltrane - Immigration Information";
constexpr std::string_view kFaqPart1Title = "Veltrane - New Zealand FAQ part 1";
constexpr std::string_view kFaqPart2Title = "Veltrane - New Zealand FAQ part 2";
constexpr std::string_view kFaqArchiveTitle =
    "Veltrane - New Zealand FAQ from the Internet FAQ archive";
constexpr std::string_view kMapTitle = "Veltrane - Map of New Zealand";

void information(Console& console) {
  runPager(console, kInformationTitle, embedded::informationText());
}

void faqPart1(Console& console) { runPager(console, kFaqPart1Title, embedded::faqPart1Text()); }

void faqPart2(Console& console) { runPager(console, kFaqPart2Title, embedded::faqPart2Text()); }

// The FAQ as posted to the Internet FAQ archive.
void faqArchive(Console& console) {
  runPager(console, kFaqArchiveTitle, embedded::faqArchiveText());
}

void map(Console& console) { showMap(console); }

constexpr std::array<CompanionProgram, 5> kPrograms = {{
    {"velinf.com", kInformationTitle, information},
    {"velqa1.com", kFaqPart1Title, faqPart1},
    {"velqa2.com", kFaqPart2Title, faqPart2},
    {"velqa3.com", kFaqArchiveTitle, faqArchive},
    {"velgeo.exe", kMapTitle, map},
}};

}  // namespace

std::span<const CompanionProgram> companionPrograms() { return kPrograms; }

// The whole name must match, case included, so "VELINF.COM" finds nothing. The pointer leads into
// the constant table: it stays valid for the whole run and is not the caller's to free.
const CompanionProgram* findCompanion(std::string_view name) {
  const auto found =
      std::find_if(kPrograms.begin(), kPrograms.end(),
                   [&](const CompanionProgram& program) { return program.name == name; });
  return found == kPrograms.end() ? nullptr : &*found;
}

}  // namespace veltrane
