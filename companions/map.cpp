/*
 * Turns outline and city data into a text-mode map, on a console or as lines of words. Parsed
 * outlines are projected onto a grid of points, two to a character cell, and filled into a
 * LandMap; city marks and names are then placed against that land. Drawing and the version in
 * words both start from these two results. An island is known by its index in the parsed list and
 * a mark by the index of its city, so neither list may be reordered between the steps. Names are
 * fitted around the fixed texts, whose positions are constants here.
 */
#include "companions/map.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <type_traits>

#include "console/console.h"
#include "console/cp437.h"
#include "console/keys.h"

namespace veltrane {

namespace {

// The frame: 0.28 degrees of latitude per point, longitude shrunk by the cosine of 41 degrees
// south so that points are square; the North Cape on row 0, Stewart Island on row 23.
constexpr double kDegreesPerPoint = 0.28;
constexpr double kTopLatitude = -34.1;
constexpr double kLeftLongitude = 158.238;
const double kLongitudePerPoint = kDegreesPerPoint / std::cos(41.0 * std::numbers::pi / 180.0);

using attr::onBackground;
// Green land on a blue sea.
constexpr std::uint8_t kSeaAndLand = onBackground(attr::kGreen, attr::kBlue);
constexpr std::uint8_t kLabel = onBackground(attr::kWhite, attr::kBlue);
constexpr std::uint8_t kHeading = onBackground(attr::kYellow, attr::kBlue);
constexpr std::uint8_t kIslandLabel = onBackground(attr::kLightCyan, attr::kBlue);
constexpr std::uint8_t kPrompt = attr::kYellow;

// Both ends are inclusive, and a run of cells from first to last in one row is tested. A run that
// only touches the box's edge column overlaps it.
struct Box {
  int top, left, bottom, right;  // inclusive cells
  bool overlaps(int row, int first, int last) const {
    return row >= top && row <= bottom && last >= left && first <= right;
  }
};

constexpr std::string_view kTitle = "NEW ZEALAND";
constexpr std::string_view kPopulation = "Population: 3.3 million";
constexpr std::string_view kArea = "Area: 103,500 square miles";
constexpr int kFactsRow = 1;
constexpr int kFactsColumn = 2;

constexpr std::string_view kLegendHeading = "CITY SIZES";
// Entry 0 belongs to size class 1. The leading blank keeps the text off the mark in the cell
// before it.
constexpr std::array<std::string_view, 3> kLegend = {" over 300,000 people", " 100,000 to 300,000",
                                                     " under 100,000"};
constexpr int kLegendRow = 18;
constexpr int kLegendColumn = 56;

constexpr std::string_view kPromptText = "Press ENTER, ESC or Q to return to the menu";
// 43 characters in 80 columns start at column 18, and the cursor ends up at column 61.
constexpr int kPromptColumn = (kColumns - static_cast<int>(kPromptText.size())) / 2;

// The islands' names, in the sea beside them.
struct IslandName {
  // Has to equal the name after "island " in the outline data, or the text is left off the map.
  std::string_view island;
  int row;
  int column;
  std::string_view text;
};
constexpr std::array<IslandName, 3> kIslandNames = {{{"North", 8, 57, "North Island"},
                                                     {"South", 15, 12, "South Island"},
                                                     {"Stewart", 23, 28, "Stewart Island"}}};

// One cell of margin on every side: column + size is already the cell after the last character.
Box boxAround(int row, int column, std::string_view text) {
  return {row - 1, column - 1, row + 1, column + static_cast<int>(text.size())};
}

// City names keep a blank's distance from the other texts.
std::vector<Box> textBoxes() {
  // The facts' box is as wide as the area line, the longest of the three. The prompt needs no box,
  // because labelPlace() does not use its row.
  std::vector<Box> boxes = {
      {kFactsRow - 1, 0, kFactsRow + 3, kFactsColumn + static_cast<int>(kArea.size())},
      {kLegendRow - 1, kLegendColumn - 1, kLegendRow + 4, kColumns - 1}};
  for (const IslandName& name : kIslandNames) {
    boxes.push_back(boxAround(name.row, name.column, name.text));
  }
  return boxes;
}

// Even-odd rule: a ray to the east from p flips the answer at each edge it crosses. j trails i and
// starts at the last point, which closes the ring. An empty ring gives false, since the loop does
// not run.
bool insideRing(const std::vector<PlanePoint>& ring, PlanePoint p) {
  bool inside = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const PlanePoint a = ring[i];
    const PlanePoint b = ring[j];
    // Treating a point level with p as not below it counts a shared corner once, and it rules out
    // a.y == b.y, so the division cannot be by zero.
    if ((a.y > p.y) != (b.y > p.y) && p.x < b.x + (p.y - b.y) * (a.x - b.x) / (a.y - b.y)) {
      inside = !inside;
    }
  }
  return inside;
}

// A point of another island next to this one: the strait between them must stay open.
bool besideOtherIsland(MapPoint point, int island, const LandMap& land) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int other = land.island({point.x + dx, point.y + dy});
      if (other != LandMap::kSea && other != island) return true;
    }
  }
  return false;
}

// Adds the points that the coast crosses, so that narrow land and small islands keep a shape.
void traceCoast(const std::vector<PlanePoint>& ring, int island, LandMap& land) {
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const PlanePoint a = ring[j];
    const PlanePoint b = ring[i];
    // More than four steps for each point of the longer axis, so a sample moves less than a
    // quarter of a point and skips no more than a clipped corner. An edge 2.5 points long gets 1 +
    // 10 = 11 steps. The 1 also keeps t defined for an edge of no length.
    const int steps = 1 + static_cast<int>(4 * std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)));
    for (int step = 0; step <= steps; ++step) {
      const double t = static_cast<double>(step) / steps;
      // floor, not a plain cast: -0.3 must become -1, off the map, and not 0, which would draw a
      // false coast along the edge.
      const MapPoint point{static_cast<int>(std::floor(a.x + (b.x - a.x) * t)),
                           static_cast<int>(std::floor(a.y + (b.y - a.y) * t))};
      // Points that are land already keep their island, whichever ring reaches them later.
      if (!land.land(point) && !besideOtherIsland(point, island, land)) land.set(point, island);
    }
  }
}

// The lines are views into text, which must outlive them. Empty lines are kept, but a final
// newline adds none after it. A carriage return before the newline is dropped.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == text.size() ? end : end + 1);
  }
  return lines;
}

// A decimal fraction such as "-45.625" at the start of text. Its digits make an integer and
// the point a power of ten, both exact in a double, so the one division rounds as from_chars
// would (which some C++ libraries, the browser edition's among them, lack for double).
std::from_chars_result parseDecimal(const char* first, const char* last, double& value) {
  // Leading zeros use up the limit too, and a sixteenth digit is refused rather than rounded.
  constexpr int kMaxDigits = 15;  // every integer of 15 digits is exact in a double
  const char* at = first;
  const bool negative = at != last && *at == '-';
  if (negative) ++at;
  std::int64_t digits = 0;
  int count = 0;
  double scale = 1;  // 10 to the number of digits after the point, exact up to 10^22
  bool point = false;
  // A second point ends the number instead of failing it, and the caller goes on reading from
  // there.
  for (; at != last && ((*at >= '0' && *at <= '9') || (*at == '.' && !point)); ++at) {
    if (*at == '.') {
      point = true;
      continue;
    }
    if (++count > kMaxDigits) return {first, std::errc::result_out_of_range};
    digits = digits * 10 + (*at - '0');
    if (point) scale *= 10;
  }
  // Catches "", "-" and "."; value is left as it was, as from_chars does.
  if (count == 0) return {first, std::errc::invalid_argument};
  // "-45.625" gives digits 45625 and scale 1000, so 45.625, and the sign comes last.
  const double magnitude = static_cast<double>(digits) / scale;
  value = negative ? -magnitude : magnitude;
  return {at, std::errc{}};
}

// Parses a number at the start of text (after blanks) and moves text past it.
template <class Number>
bool takeNumber(std::string_view& text, Number& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  const char* const last = text.data() + text.size();
  std::from_chars_result result;
  if constexpr (std::is_floating_point_v<Number>) {
    result = parseDecimal(text.data(), last, value);
  } else {
    result = std::from_chars(text.data(), last, value);
  }
  // On failure value is unchanged, but the blanks before it are gone from text already.
  if (result.ec != std::errc{}) return false;
  text.remove_prefix(static_cast<std::size_t>(result.ptr - text.data()));
  return true;
}

// Looks up to 4 points away in each direction, by squared distance; of equally near points the
// first from the top, then from the left, wins. With no land in reach the point comes back
// unchanged, so the result may still be sea.
MapPoint nearestLand(MapPoint point, const LandMap& land) {
  if (land.land(point)) return point;
  MapPoint best = point;
  int bestDistance = std::numeric_limits<int>::max();
  constexpr int kReach = 4;
  for (int dy = -kReach; dy <= kReach; ++dy) {
    for (int dx = -kReach; dx <= kReach; ++dx) {
      const MapPoint candidate{point.x + dx, point.y + dy};
      const int distance = dx * dx + dy * dy;
      if (distance < bestDistance && land.land(candidate)) {
        best = candidate;
        bestDistance = distance;
      }
    }
  }
  return best;
}

bool cellHasLand(int row, int column, const LandMap& land) {
  return land.land({column, 2 * row}) || land.land({column, 2 * row + 1});
}

// Starts with the fixed texts and grows as marks and names are placed, so each placement sees the
// ones before it.
struct Taken {
  std::vector<Box> boxes;
  bool overlaps(int row, int first, int last) const {
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const Box& box) { return box.overlaps(row, first, last); });
  }
};

// The place for a name beside its mark, on its row or the next one up or down: as little land
// under it as can be, then as near the mark as can be. -1 as the row when none is free.
std::pair<int, int> labelPlace(const std::string& name, MapPoint mark, const LandMap& land,
                               const Taken& taken) {
  // One land cell weighs as much as the farthest place allowed, a gap of 3 on a neighbouring row.
  // Beside the mark over two land cells costs 8; that farthest place over open sea costs 4 and
  // wins.
  constexpr int kLandCost = 4;
  constexpr int kFarthest = 3;
  const int length = static_cast<int>(name.size());
  std::pair<int, int> best{-1, 0};
  int bestCost = std::numeric_limits<int>::max();
  for (const int rowStep : {0, -1, 1}) {
    const int row = mark.y / 2 + rowStep;
    // For a mark at column 44 and a name of 8 letters, the nearest places on its row are columns
    // 46 to 53 and 35 to 42, leaving 45 or 43 blank. On the rows above and below, the name may
    // start diagonally next to the mark.
    const int near = rowStep == 0 ? 2 : 1;  // a blank between the name and its mark
    for (int gap = 0; gap <= kFarthest; ++gap) {
      for (const int column : {mark.x + near + gap, mark.x - near - gap - length + 1}) {
        // Row kRows - 1 is left out because the prompt stands there.
        if (row < 0 || row >= kRows - 1 || column < 0 || column + length > kColumns) continue;
        // One cell more at either end keeps a blank between the name and its neighbours on the
        // row.
        if (taken.overlaps(row, column - 1, column + length)) continue;
        int cost = gap + (rowStep == 0 ? 0 : 1);
        for (int i = 0; i < length; ++i) cost += cellHasLand(row, column + i, land) ? kLandCost : 0;
        // Strictly less, so the order of the loops settles ties: the mark's own row, then above,
        // then below; the smaller gap; right before left.
        if (cost < bestCost) {
          best = {row, column};
          bestCost = cost;
        }
      }
    }
  }
  return best;
}

// Half blocks put two points in one cell: the foreground paints the land half and the background
// leaves the other as sea. All 80 cells of rows 0 to 23 are written, so whatever belongs on top
// has to come later.
void drawLand(Console& console, const LandMap& land) {
  for (int row = 0; row < kRows - 1; ++row) {
    std::string cells(kColumns, ' ');
    for (int column = 0; column < kColumns; ++column) {
      const bool upper = land.land({column, 2 * row});
      const bool lower = land.land({column, 2 * row + 1});
      if (upper || lower) {
        cells[static_cast<std::size_t>(column)] = upper && lower ? kFullBlock
                                                  : upper        ? kUpperHalfBlock
                                                                 : kLowerHalfBlock;
      }
    }
    console.moveCursor(static_cast<std::int16_t>(row), 0);
    console.putAttrText(cells, kSeaAndLand);
  }
}

void putCell(Console& console, int row, int column, Cell cell) {
  console.moveCursor(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
  // A view of length 1 over the character's byte, which needs no terminating zero.
  console.putAttrText(std::string_view(reinterpret_cast<const char*>(&cell.character), 1),
                      cell.attribute);
}

void putText(Console& console, int row, int column, std::string_view text, std::uint8_t attribute) {
  console.moveCursor(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
  console.putAttrText(text, attribute);
}

void drawTexts(Console& console, const std::vector<Island>& islands) {
  for (const MapText& text : mapTexts(islands)) {
    if (text.markSize != 0)
      putCell(console, text.row, text.column - 1, cityMarkCell(text.markSize));
    putText(console, text.row, text.column, text.text, text.attribute);
  }
}

}  // namespace

// A line that holds only one readable number adds no point. Points before the first "island " line
// have no ring to join and are skipped.
std::vector<Island> parseOutline(std::string_view text) {
  std::vector<Island> islands;
  for (std::string_view line : splitLines(text)) {
    if (line.empty() || line.front() == '#') continue;
    if (line.starts_with("island ")) {
      islands.push_back({std::string(line.substr(7)), {}});
      continue;
    }
    GeoPoint point{};
    if (!islands.empty() && takeNumber(line, point.longitude) && takeNumber(line, point.latitude)) {
      islands.back().outline.push_back(point);
    }
  }
  // Fewer than three points enclose nothing. This has to happen here, before indices into the list
  // are used as island numbers in a LandMap.
  std::erase_if(islands, [](const Island& island) { return island.outline.size() < 3; });
  return islands;
}

// A city is added only when its name is not empty, all three numbers parse and the size class is 1
// to 3. The tabs between the numbers are skipped by takeNumber(), and anything after the size
// class is ignored.
std::vector<City> parseCities(std::string_view text) {
  std::vector<City> cities;
  for (std::string_view line : splitLines(text)) {
    const std::size_t tab = line.find('\t');
    if (tab == 0 || tab == std::string_view::npos) continue;
    City city{std::string(line.substr(0, tab)), {}, 0};
    std::string_view rest = line.substr(tab + 1);
    if (takeNumber(rest, city.place.longitude) && takeNumber(rest, city.place.latitude) &&
        takeNumber(rest, city.sizeClass) && city.sizeClass >= 1 && city.sizeClass <= 3) {
      cities.push_back(std::move(city));
    }
  }
  return cities;
}

// Latitude is subtracted from the top because rows grow southwards. Longitude 174.8, latitude
// -41.3 gives x = 44.6 and y = 25.7, so point (44, 25) in cell row 12.
PlanePoint toPlane(GeoPoint place) {
  return {(place.longitude - kLeftLongitude) / kLongitudePerPoint,
          (kTopLatitude - place.latitude) / kDegreesPerPoint};
}

// The result may lie off the map; LandMap accepts such points.
MapPoint project(GeoPoint place) {
  const PlanePoint p = toPlane(place);
  return {static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y))};
}

LandMap::LandMap() : points_(static_cast<std::size_t>(kPointColumns * kMapPointRows), kSea) {}

// Points off the map are dropped, so the tracing of a coast need not clip its edges.
void LandMap::set(MapPoint point, int island) {
  if (point.x < 0 || point.x >= kPointColumns || point.y < 0 || point.y >= kMapPointRows) return;
  points_[static_cast<std::size_t>(point.y * kPointColumns + point.x)] = island;
}

int LandMap::island(MapPoint point) const {
  // The column needs its own test: (80, 0) would otherwise read index 80, which is point (0, 1).
  if (point.x < 0 || point.x >= kPointColumns || point.y < 0 || point.y >= kMapPointRows) {
    return kSea;
  }
  return points_[static_cast<std::size_t>(point.y * kPointColumns + point.x)];
}

LandMap rasterize(const std::vector<Island>& islands) {
  LandMap land;
  std::vector<std::vector<PlanePoint>> rings;
  for (const Island& island : islands) {
    std::vector<PlanePoint>& ring = rings.emplace_back();
    for (const GeoPoint& point : island.outline) ring.push_back(toPlane(point));
  }
  // Every island is filled before a coast is traced, because traceCoast() looks for other islands
  // nearby and would close a strait to one not yet filled. Where two fills overlap, the later
  // island wins.
  for (std::size_t index = 0; index < rings.size(); ++index) {
    for (int y = 0; y < kMapPointRows; ++y) {
      for (int x = 0; x < kPointColumns; ++x) {
        // Adding 0.5 tests the centre of the point, not its corner.
        if (insideRing(rings[index], {x + 0.5, y + 0.5})) land.set({x, y}, static_cast<int>(index));
      }
    }
  }
  for (std::size_t index = 0; index < rings.size(); ++index) {
    traceCoast(rings[index], static_cast<int>(index), land);
  }
  return land;
}

// Works in two passes: marks for every city first, so that no name can cover a mark, then the
// names one by one.
std::vector<CityMark> placeCities(const std::vector<City>& cities, const LandMap& land) {
  std::vector<CityMark> marks;
  Taken taken{textBoxes()};
  for (const City& city : cities) {
    const MapPoint point = nearestLand(project(city.place), land);
    // A label row of -1 means no name; it stays when labelPlace() finds no room, and the mark is
    // still drawn.
    marks.push_back({point, -1, 0});
    taken.boxes.push_back({point.y / 2, point.x, point.y / 2, point.x});
  }
  // Sorting indices lets the larger cities choose their places first while marks stays parallel to
  // cities. The stable sort keeps the data's order within a size class.
  std::vector<std::size_t> order(cities.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return cities[a].sizeClass < cities[b].sizeClass;
  });
  for (std::size_t i : order) {
    const auto [row, column] = labelPlace(cities[i].name, marks[i].point, land, taken);
    if (row < 0) continue;
    marks[i].labelRow = row;
    marks[i].labelColumn = column;
    const int last = column + static_cast<int>(cities[i].name.size()) - 1;
    taken.boxes.push_back({row, column, row, last});
  }
  return marks;
}

// The green background matches the land under the mark. Any class other than 1 and 2 gets the dot.
Cell cityMarkCell(int sizeClass) {
  switch (sizeClass) {
    case 1:
      return {254, onBackground(attr::kLightRed, attr::kGreen)};  // a square
    case 2:
      return {4, onBackground(attr::kYellow, attr::kGreen)};  // a diamond
    default:
      return {7, onBackground(attr::kWhite, attr::kGreen)};  // a dot
  }
}

// The texts are views of constants in this file, so they stay valid after islands is gone.
std::vector<MapText> mapTexts(const std::vector<Island>& islands) {
  std::vector<MapText> texts = {{kFactsRow, kFactsColumn, kTitle, kHeading, 0},
                                {kFactsRow + 1, kFactsColumn, kPopulation, kLabel, 0},
                                {kFactsRow + 2, kFactsColumn, kArea, kLabel, 0}};
  for (const IslandName& name : kIslandNames) {
    if (std::any_of(islands.begin(), islands.end(),
                    [&](const Island& island) { return island.name == name.island; })) {
      texts.push_back({name.row, name.column, name.text, kIslandLabel, 0});
    }
  }
  texts.push_back({kLegendRow, kLegendColumn, kLegendHeading, kHeading, 0});
  for (int size = 1; size <= 3; ++size) {
    // The text starts one column in, which leaves kLegendColumn itself for the mark that
    // drawTexts() puts before it.
    texts.push_back({kLegendRow + size, kLegendColumn + 1,
                     kLegend[static_cast<std::size_t>(size - 1)], kLabel, size});
  }
  texts.push_back({kRows - 1, kPromptColumn, kPromptText, kPrompt, 0});
  return texts;
}

std::string_view sizeInWords(int sizeClass) {
  switch (sizeClass) {
    case 1:
      return "over 300,000 people";
    case 2:
      return "100,000 to 300,000 people";
    default:
      return "under 100,000 people";
  }
}

std::string mapInWords(const std::vector<Island>& islands, const std::vector<City>& cities) {
  const LandMap land = rasterize(islands);
  const std::vector<CityMark> marks = placeCities(cities, land);
  std::string words;
  for (const std::string_view line : {kTitle, kPopulation, kArea}) {
    words += line;
    words += '\n';
  }
  for (std::size_t index = 0; index < islands.size(); ++index) {
    const auto name =
        std::find_if(kIslandNames.begin(), kIslandNames.end(),
                     [&](const IslandName& n) { return n.island == islands[index].name; });
    // An island without an entry in the table goes by its name in the data.
    words += name == kIslandNames.end() ? islands[index].name : std::string(name->text);
    words += '\n';
    std::vector<std::size_t> here;
    for (std::size_t i = 0; i < cities.size(); ++i) {
      // Goes by the mark, not the raw coordinates, so a coastal city that was moved onto land
      // counts for that island. A city whose mark is still in the sea is not listed.
      if (land.island(marks[i].point) == static_cast<int>(index)) here.push_back(i);
    }
    std::stable_sort(here.begin(), here.end(), [&](std::size_t a, std::size_t b) {
      // Southern latitudes are negative, so the greater value is farther north: -36.8 comes before
      // -41.3.
      return cities[a].place.latitude > cities[b].place.latitude;
    });
    for (const std::size_t i : here) {
      words += cities[i].name + ", " + std::string(sizeInWords(cities[i].sizeClass)) + '\n';
    }
  }
  words += kPromptText;
  words += '\n';
  return words;
}

namespace {

// The map from its worked-out land and city marks: cheap enough to draw again at every key.
void paintMap(Console& console, const std::vector<Island>& islands, const LandMap& land,
              const std::vector<City>& cities, const std::vector<CityMark>& marks) {
  // The order matters: the land overwrites whole rows, so marks, names and texts follow it.
  console.clearScreen();
  console.cursorOff();
  drawLand(console, land);
  for (std::size_t i = 0; i < cities.size(); ++i) {
    // Halving y turns a point row into a cell row, so points 24 and 25 both put the mark in row
    // 12, over the whole cell.
    putCell(console, marks[i].point.y / 2, marks[i].point.x, cityMarkCell(cities[i].sizeClass));
    if (marks[i].labelRow >= 0) {
      putText(console, marks[i].labelRow, marks[i].labelColumn, cities[i].name, kLabel);
    }
  }
  drawTexts(console, islands);
  // Comes last, since each piece drawn above moves the cursor.
  console.moveCursor(kRows - 1, static_cast<std::int16_t>(kPromptColumn + kPromptText.size()));
}

}  // namespace

// Works out land and marks anew at each call; paintMap() alone is the cheap part.
void drawMap(Console& console, const std::vector<Island>& islands,
             const std::vector<City>& cities) {
  const LandMap land = rasterize(islands);
  paintMap(console, islands, land, cities, placeCities(cities, land));
}

}  // namespace veltrane
