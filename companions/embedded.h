// The texts and map data that the companion programs carry inside them, made from the files
// under companions/ at build time.
#pragma once

#include <string_view>

namespace veltrane::embedded {

std::string_view informationText();  // texts/velinf.txt
std::string_view faqPart1Text();     // texts/velqa1.txt
std::string_view faqPart2Text();     // texts/velqa2.txt
std::string_view faqArchiveText();   // texts/velqa3.txt
std::string_view outlineData();      // map/nz_outline.txt
std::string_view citiesData();       // map/nz_cities.txt

}  // namespace veltrane::embedded
