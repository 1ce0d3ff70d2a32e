/*
 * Checks the map from its data up to the running program. Small hand-written outlines and city
 * lists test the parsers and the placing of cities, while the embedded data tests the real map's
 * layout. Screens are drawn on a MemoryTerminal, which also supplies the keys, so the tests can
 * read single cells and see what showMap did at each wait. The built map is compared with one
 * worked out afresh from the same data, so a change to the data or the drawing must reach both.
 */
#include "companions/map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "companions/built_map.h"
#include "companions/embedded.h"
#include "companions/map_picture.h"
#include "companions/map_program.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/memory_terminal.h"
#include "console/picture.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace veltrane {
namespace {

using test_support::cellsText;

std::vector<Island> realIslands() { return parseOutline(embedded::outlineData()); }
std::vector<City> realCities() { return parseCities(embedded::citiesData()); }

// A bad line costs only itself: "not a point" vanishes and the four corners around it remain, so
// index 2 is 171.5, -41.5. Tiny is dropped as a whole, having just two points. Among the cities, a
// missing size, a size of 4 and an empty name each lose their line. The lines ending in \r\n show
// that the carriage return gets into neither name nor number.
TEST(MapData, ParsersSkipCommentsAndBrokenLines) {
  const std::vector<Island> islands = parseOutline(
      "# a comment\r\n"
      "island Square\r\n"
      "170.0 -40.0\n171.5 -40.0\nnot a point\n171.5 -41.5\n170.0 -41.5\n"
      "island Tiny\n170 -40\n170.1 -40\n");
  ASSERT_EQ(islands.size(), 1u);
  EXPECT_EQ(islands[0].name, "Square");
  ASSERT_EQ(islands[0].outline.size(), 4u);
  EXPECT_DOUBLE_EQ(islands[0].outline[2].longitude, 171.5);
  EXPECT_DOUBLE_EQ(islands[0].outline[2].latitude, -41.5);

  const std::vector<City> cities = parseCities(
      "Big Town\t170.5\t-40.5\t1\r\n"
      "No Size\t170.5\t-40.5\n"
      "Wrong Size\t170.5\t-40.5\t4\n"
      "\t170.5\t-40.5\t2\n"
      "Small Town\t171\t-41\t3\n");
  ASSERT_EQ(cities.size(), 2u);
  EXPECT_EQ(cities[0].name, "Big Town");
  EXPECT_EQ(cities[1].name, "Small Town");
  EXPECT_EQ(cities[1].sizeClass, 3);

  EXPECT_EQ(realIslands().size(), 3u);
  EXPECT_EQ(realCities().size(), 12u);
}

// The data's decimals are read exactly as the C library's strtod reads them in the "C" locale
// (rounded correctly, as from_chars would, which not every C++ library has for double), to the
// last bit, in the real data and at the edges of the format.
TEST(MapData, DecimalsReadAsStrtodReadsThem) {
  // The copy into a string supplies the terminating null that strtod needs and a string_view
  // lacks.
  const auto strtod = [](std::string_view text) {
    return std::strtod(std::string(text).c_str(), nullptr);
  };
  std::vector<std::string> lines;
  // Among these are a number without a point, one with no digits after it and one with none before
  // it.
  for (const char* longitude : {"174.763", "-36.848", "0.1", "-0.5", "5.", ".25", "172", "-45.625",
                                "179.999", "123456789.012345"}) {
    lines.push_back(std::string("Town\t") + longitude + "\t" + longitude + "\t1");
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  std::string_view real = embedded::citiesData();
  // Takes the lines that end in a line feed and leaves out comments. Each one kept must parse as a
  // city, or the counts below differ.
  for (std::size_t end; (end = real.find('\n')) != std::string_view::npos;) {
    if (!real.starts_with('#')) lines.emplace_back(real.substr(0, end));
    real.remove_prefix(end + 1);
  }
  const std::vector<City> cities = parseCities(text + std::string(embedded::citiesData()));
  // The loop pairs cities and lines by index, which holds only if no line was dropped.
  ASSERT_EQ(cities.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // first and second each point one past a tab, hence the extra 1 in the length. In
    // "Town\t0.1\t0.1\t1" they are 5 and 9, and 9 - 1 - 5 gives the 3 characters of "0.1".
    const std::size_t first = line.find('\t') + 1;
    const std::size_t second = line.find('\t', first) + 1;
    const std::size_t third = line.find('\t', second);
    // Plain equality on purpose: EXPECT_DOUBLE_EQ would let the last bits differ.
    EXPECT_EQ(cities[i].place.longitude, strtod(line.substr(first, second - 1 - first))) << line;
    EXPECT_EQ(cities[i].place.latitude, strtod(line.substr(second, third - second))) << line;
  }
}

TEST(MapData, ThreeIslandsLieInsideTheMapClearOfTheTexts) {
  const std::vector<Island> islands = realIslands();
  const LandMap land = rasterize(islands);
  const char* names[] = {"North", "South", "Stewart"};
  const int fewestPoints[] = {150, 150, 2};
  for (std::size_t i = 0; i < islands.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(islands[i].name, names[i]);
    for (const GeoPoint& place : islands[i].outline) {
      const MapPoint point = project(place);
      ASSERT_GE(point.x, 0);
      ASSERT_LT(point.x, 55);  // west of the legend
      ASSERT_GE(point.y, 0);
      ASSERT_LT(point.y, kMapPointRows);
      // Two map points stack in one cell, so y / 2 is the cell's row. At x = 10, y = 9 is in row 4
      // and fails, while y = 10 is in row 5 and passes.
      ASSERT_TRUE(point.x > 29 || point.y / 2 > 4);  // clear of the population and area
    }
    int points = 0;
    for (int y = 0; y < kMapPointRows; ++y) {
      // Counts the points that carry this island's index, so the raster's numbers must follow the
      // order of the outline.
      for (int x = 0; x < kPointColumns; ++x) points += land.island({x, y}) == static_cast<int>(i);
    }
    EXPECT_GE(points, fewestPoints[i]);
  }
}

// No cities are passed in, so no mark or name can cover the land. The prompt's row is left out of
// the loop.
TEST(MapScreen, HalfBlocksShowTheLand) {
  MemoryTerminal terminal;
  Console console(terminal);
  const std::vector<Island> islands = realIslands();
  drawMap(console, islands, {});
  const LandMap land = rasterize(islands);
  const Screen& screen = console.screen();
  int landCells = 0;
  for (int row = 0; row < kRows - 1; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const Cell cell = screen.cell(row, column);
      // A text, not the map.
      if (cell.attribute != attr::onBackground(attr::kGreen, attr::kBlue)) continue;
      const bool upper = land.land({column, 2 * row});
      const bool lower = land.land({column, 2 * row + 1});
      // In the PC character set 219 is the full block, 223 the upper half and 220 the lower half.
      const int expected = upper && lower ? 219 : upper ? 223 : lower ? 220 : ' ';
      ASSERT_EQ(cell.character, expected) << row << "," << column;
      landCells += upper || lower;
    }
  }
  // Cells of another attribute are skipped above, so without this count the test would pass even
  // if no land were drawn.
  EXPECT_GT(landCells, 150);
}

TEST(MapScreen, EveryCityIsMarkedOnLandAndNamedBesideItsMark) {
  MemoryTerminal terminal;
  Console console(terminal);
  const std::vector<Island> islands = realIslands();
  const std::vector<City> cities = realCities();
  drawMap(console, islands, cities);
  const LandMap land = rasterize(islands);
  const std::vector<CityMark> marks = placeCities(cities, land);
  const Screen& screen = console.screen();
  ASSERT_EQ(marks.size(), cities.size());
  std::set<std::pair<int, int>> used;  // the cells under the names
  for (std::size_t i = 0; i < cities.size(); ++i) {
    SCOPED_TRACE(cities[i].name);
    const CityMark& mark = marks[i];
    EXPECT_TRUE(land.land(mark.point));
    const MapPoint projected = project(cities[i].place);
    // The distance is in map points, across plus down: a mark may move 3 across and 1 down, but
    // not 3 and 2.
    EXPECT_LE(std::abs(mark.point.x - projected.x) + std::abs(mark.point.y - projected.y), 4);
    EXPECT_EQ(screen.cell(mark.point.y / 2, mark.point.x), cityMarkCell(cities[i].sizeClass));
    ASSERT_GE(mark.labelRow, 0);
    EXPECT_EQ(
        cellsText(screen, mark.labelRow, mark.labelColumn, static_cast<int>(cities[i].name.size())),
        cities[i].name);
    EXPECT_LE(std::abs(mark.labelRow - mark.point.y / 2), 1);
    const int labelEnd = mark.labelColumn + static_cast<int>(cities[i].name.size());
    // Blank columns between mark and name, on whichever side the name stands. With the mark in
    // column 30, a name starting in 32 leaves 1, and one that ends before column 28 leaves 2. A
    // name reaching across the mark's column gives a negative number.
    const int between = mark.labelColumn > mark.point.x ? mark.labelColumn - mark.point.x - 1
                                                        : mark.point.x - labelEnd;
    EXPECT_GE(between, 0);
    EXPECT_LE(between, 4);
    for (int column = mark.labelColumn; column < labelEnd; ++column) {
      // insert reports false for a cell that an earlier name already holds, so overlapping names
      // fail here.
      EXPECT_TRUE(used.insert({mark.labelRow, column}).second) << column;
    }
  }
  // Runs only once every name's cells are known, since a later city's name could cover an earlier
  // city's mark.
  for (const CityMark& mark : marks) {
    EXPECT_EQ(used.count({mark.point.y / 2, mark.point.x}), 0u);
  }
  // The three sizes each have their own mark.
  EXPECT_NE(cityMarkCell(1), cityMarkCell(2));
  EXPECT_NE(cityMarkCell(2), cityMarkCell(3));
}

// The square ends at longitude 172 and the city lies at 172.5, halfway down its eastern side. The
// nearest land is therefore straight to the west: the same y and a smaller x.
TEST(MapScreen, CoastalCityInTheSeaMovesToTheNearestLand) {
  const std::vector<Island> square =
      parseOutline("island Square\n170 -40\n172 -40\n172 -42\n170 -42\n");
  const LandMap land = rasterize(square);
  const City offshore{"Offshore", {172.5, -41.0}, 2};
  // If the city were on land to begin with, the checks below would prove nothing about moving it.
  ASSERT_FALSE(land.land(project(offshore.place)));
  const std::vector<CityMark> marks = placeCities({offshore}, land);
  EXPECT_TRUE(land.land(marks[0].point));
  EXPECT_EQ(marks[0].point.y, project(offshore.place).y);
  EXPECT_LT(marks[0].point.x, project(offshore.place).x);
}

TEST(MapScreen, LegendFactsAndPromptInPlace) {
  MemoryTerminal terminal;
  Console console(terminal);
  drawMap(console, realIslands(), realCities());
  const Screen& screen = console.screen();
  struct Line {
    int row;
    int column;
    std::string text;
  };
  const Line lines[] = {
      {1, 2, "NEW ZEALAND"},
      {2, 2, "Population: 3.3 million"},
      {3, 2, "Area: 103,500 square miles"},
      {18, 56, "CITY SIZES"},
      {19, 57, " over 300,000 people"},
      {20, 57, " 100,000 to 300,000"},
      {21, 57, " under 100,000"},
      {24, 18, "Press ENTER, ESC or Q to return to the menu"},
      {8, 57, "North Island"},
      {15, 12, "South Island"},
      {23, 28, "Stewart Island"},
  };
  for (const Line& line : lines) {
    EXPECT_EQ(cellsText(screen, line.row, line.column, static_cast<int>(line.text.size())),
              line.text)
        << line.text;
  }
  for (int size = 1; size <= 3; ++size) {
    // The marks stand in rows 19 to 21, in the column just before the legend's texts at 57.
    EXPECT_EQ(screen.cell(18 + size, 56), cityMarkCell(size)) << size;
  }
  // The bottom right cell must stay untouched, because writing into it would scroll the screen.
  EXPECT_EQ(screen.cell(24, 79), Cell{});
  EXPECT_FALSE(screen.cursorVisible());
}

// What the build made is the map worked out from its data: the cells as drawMap draws them, the
// picture as drawMapPicture draws it (its PNG the same pixels), the words as mapInWords says.
TEST(BuiltMap, IsTheMapWorkedOutFromItsData) {
  MemoryTerminal drawn;
  Console drawing(drawn);
  drawMap(drawing, realIslands(), realCities());
  // The one key lets showMap return after its first painting; with none it would throw EndOfInput.
  MemoryTerminal shown({'q'});
  Console console(shown);
  showMap(console);
  // One screen comes straight from drawMap, the other from the built cells by way of paintCells,
  // so this checks the stored order of characters and attributes as well.
  EXPECT_EQ(shown.shown(), drawing.screen());

  const Picture picture = built::mapPicture();
  ASSERT_EQ(picture.width, kPictureWidth);
  ASSERT_EQ(picture.height, kPictureHeight);
  const Glyphs glyphs = parseGlyphs(test_support::readFile(VELTRANE_MAP_GLYPHS));
  EXPECT_EQ(glyphs.size(), 95u);  // every printable ASCII character
  EXPECT_EQ(pictureColours(picture), drawMapPicture(realIslands(), realCities(), glyphs));
  EXPECT_EQ(picture.words, mapInWords(realIslands(), realCities()));
  EXPECT_TRUE(picture.png.starts_with("\x89PNG\r\n"));
}

// In words: the facts, each island with its cities north to south and their sizes, the prompt.
TEST(BuiltMap, WordsNameEachIslandsCitiesFromNorthToSouthWithTheirSizes) {
  // The cities are listed out of order, so the sorting shows: High at -40.2 must come before Low
  // at -41.8. Offshore lies east of both squares, at 172.3, yet is named under South, and before
  // Deep South because -44 is further north than -44.5.
  const std::vector<Island> islands = parseOutline(
      "island North\n170 -40\n172 -40\n172 -42\n170 -42\n"
      "island South\n170 -43\n172 -43\n172 -45\n170 -45\n");
  const std::vector<City> cities = parseCities(
      "Low\t171\t-41.8\t3\nHigh\t171\t-40.2\t1\nDeep South\t171\t-44.5\t2\n"
      "Offshore\t172.3\t-44\t3\n");
  EXPECT_EQ(mapInWords(islands, cities),
            "NEW ZEALAND\nPopulation: 3.3 million\nArea: 103,500 square miles\n"
            "North Island\nHigh, over 300,000 people\nLow, under 100,000 people\n"
            "South Island\nOffshore, under 100,000 people\nDeep South, 100,000 to 300,000 people\n"
            "Press ENTER, ESC or Q to return to the menu\n");
}

// The picture is offered over the cells at every wait, for a terminal that can show it.
TEST(MapScreen, OffersItsPictureOverTheCells) {
  // The x does not leave the map, so the loop paints and offers the picture again before it reads
  // q: two waits, two pictures.
  MemoryTerminal terminal({'x', 'q'});
  Console console(terminal);
  showMap(console);
  ASSERT_NE(terminal.picture(), nullptr);
  EXPECT_EQ(terminal.picture()->width, 640);
  EXPECT_EQ(terminal.picturesShown(), 2);
}

// Each case ends with the one key that should leave. If an earlier key left the map, keys would
// remain unread and fewer screens would be recorded.
TEST(MapScreen, LeavesOnEnterEscapeAndQLikeTheTextsOtherKeysStay) {
  using key::extended;
  struct Case {
    const char* name;
    std::initializer_list<int> keys;
    std::size_t keysRead;
  };
  const Case cases[] = {
      {"Enter", {key::kEnter}, 1},
      {"Escape", {key::kEscape}, 1},
      {"q", {'q'}, 1},
      {"Q", {'Q'}, 1},
      {"other characters, Ctrl-Z and a line feed stay", {'x', ' ', 'e', key::kCtrlZ, 10, 'q'}, 6},
      // Keys without a character, whose scan codes are the codes of q, Q, Enter and Escape.
      {"keys without a character stay",
       {extended(key::kF1), extended('q'), extended('Q'), extended(key::kEnter),
        extended(key::kEscape), 'Q'},
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryTerminal terminal(c.keys);
    terminal.keepScreensAtKeys(true);
    Console console(terminal);
    showMap(console);
    EXPECT_EQ(terminal.keysLeft(), 0u);
    ASSERT_EQ(terminal.screensAtKeys().size(), c.keysRead);
    for (const Screen& screen : terminal.screensAtKeys()) {
      EXPECT_EQ(cellsText(screen, 2, 2, 23), "Population: 3.3 million");
    }
  }
  // The x keeps the map open, and the next read finds no key, so EndOfInput has to pass through
  // showMap to its caller.
  MemoryTerminal ended({'x'});
  Console console(ended);
  EXPECT_THROW(showMap(console), EndOfInput);
}

}  // namespace
}  // namespace veltrane
