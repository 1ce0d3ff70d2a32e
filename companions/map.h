// The map of New Zealand worked out from its data: the coastlines and cities as half-block
// cells, the texts around them and the map in words. The build runs this once (the tool in
// companions/map/), so the map program itself only shows what it made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace veltrane {

class Console;

struct GeoPoint {
  double longitude;  // degrees, east positive
  double latitude;   // degrees, north positive
};

struct Island {
  std::string name;
  std::vector<GeoPoint> outline;  // a closed ring: the last point joins the first
};

struct City {
  std::string name;
  GeoPoint place;
  int sizeClass;  // 1 over 300,000 people, 2 from 100,000 to 300,000, 3 smaller
};

// "island NAME" starts an outline, then one "longitude latitude" per line; '#' starts a
// comment line. Lines that do not parse are skipped.
std::vector<Island> parseOutline(std::string_view text);
// One city per line: name, longitude, latitude and size class, separated by tabs.
std::vector<City> parseCities(std::string_view text);

// Each cell shows two points, its upper and its lower half: 80 by 50 points, the map in the
// points of rows 0-23 (row 24 holds the prompt).
inline constexpr int kPointColumns = kColumns;
inline constexpr int kMapPointRows = 2 * (kRows - 1);

struct MapPoint {
  int x;  // column
  int y;  // point row: cell row y / 2, upper half when y is even
  friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

// The fixed frame of the map: square points, the whole country west of column 60.
struct PlanePoint {
  double x, y;  // in points, x to the east from column 0, y to the south from point row 0
};
PlanePoint toPlane(GeoPoint place);
// The point a place falls into.
MapPoint project(GeoPoint place);

// Which island covers each point of the map.
class LandMap {
 public:
  static constexpr int kSea = -1;
  LandMap();
  void set(MapPoint point, int island);
  // kSea outside the map as well.
  int island(MapPoint point) const;
  bool land(MapPoint point) const { return island(point) != kSea; }

 private:
  std::vector<int> points_;
};

// A point is land when its centre lies inside an island or the island's coast crosses it, so
// that narrow land and small islands still show.
LandMap rasterize(const std::vector<Island>& islands);

// Where a city and its name are drawn.
struct CityMark {
  MapPoint point;  // on land: a coastal city that falls into the sea moves to the nearest land
  int labelRow;    // the name's first cell
  int labelColumn;
};
// Marks in the order of the cities; names go beside their marks where they cover the least
// land and nothing else.
std::vector<CityMark> placeCities(const std::vector<City>& cities, const LandMap& land);

// The cells of a city mark and of its legend entry.
Cell cityMarkCell(int sizeClass);

// A text of the map, in the cells of its first character. A legend entry has the mark of its
// size in the cell before it.
struct MapText {
  int row;
  int column;
  std::string_view text;
  std::uint8_t attribute;
  int markSize;  // 0, or the size class whose mark the legend entry explains
};
// The title and facts, the names of the islands there are, the legend and the prompt.
std::vector<MapText> mapTexts(const std::vector<Island>& islands);

// "over 300,000 people" and the like.
std::string_view sizeInWords(int sizeClass);
// The map as a listener can follow it, a line each: the title and facts, then each island with
// its cities from north to south, each with its size in words, then the prompt.
std::string mapInWords(const std::vector<Island>& islands, const std::vector<City>& cities);

// The whole map screen, without waiting.
void drawMap(Console& console, const std::vector<Island>& islands, const std::vector<City>& cities);

}  // namespace veltrane
