#include "companions/map_picture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "console/colours.h"
#include "console/screen.h"

namespace veltrane {

namespace {

// The cell map's frame in pixels: a cell of it is a glyph's 8x16, so that every name stands
// where the cells have it; its 24 rows of map sit 32 pixels down, and the prompt 32 pixels
// above the picture's foot.
constexpr int kTop = 32;
constexpr int kPointPixels = 8;  // a point of the cell map: a cell's width, half its height
constexpr int kPromptTop = kPictureHeight - 2 * kGlyphHeight;

constexpr std::uint8_t kSea = attr::kBlue;
constexpr std::uint8_t kLand = attr::kGreen;
constexpr std::uint8_t kCoast = attr::kLightGreen;
constexpr std::uint8_t kEdge = attr::kBlack;

class Canvas {
 public:
  Canvas() : pixels_(static_cast<std::size_t>(kPictureWidth * kPictureHeight), kSea) {}
  void set(int x, int y, std::uint8_t colour) {
    if (inside(x, y)) pixels_[index(x, y)] = colour;
  }
  std::uint8_t at(int x, int y) const { return inside(x, y) ? pixels_[index(x, y)] : kSea; }
  std::vector<std::uint8_t> take() { return std::move(pixels_); }

 private:
  static bool inside(int x, int y) {
    return x >= 0 && x < kPictureWidth && y >= 0 && y < kPictureHeight;
  }
  static std::size_t index(int x, int y) { return static_cast<std::size_t>(y * kPictureWidth + x); }
  std::vector<std::uint8_t> pixels_;
};

struct Pixel {
  double x, y;
};

Pixel toPixel(GeoPoint place) {
  const PlanePoint p = toPlane(place);
  return {p.x * kPointPixels, kTop + p.y * kPointPixels};
}

// Every pixel whose centre lies inside a ring: the crossings of each pixel row with the ring's
// edges, filled between in pairs.
void fillLand(Canvas& canvas, const std::vector<Island>& islands) {
  for (const Island& island : islands) {
    std::vector<Pixel> ring;
    for (const GeoPoint& point : island.outline) ring.push_back(toPixel(point));
    for (int y = 0; y < kPictureHeight; ++y) {
      const double centre = y + 0.5;
      std::vector<double> crossings;
      for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Pixel a = ring[j];
        const Pixel b = ring[i];
        if ((a.y > centre) != (b.y > centre)) {
          crossings.push_back(a.x + (centre - a.y) * (b.x - a.x) / (b.y - a.y));
        }
      }
      std::sort(crossings.begin(), crossings.end());
      for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        const int first = static_cast<int>(std::ceil(crossings[i] - 0.5));
        const int last = static_cast<int>(std::floor(crossings[i + 1] - 0.5));
        for (int x = first; x <= last; ++x) canvas.set(x, y, kLand);
      }
    }
  }
}

// Land beside the sea is coast.
void drawCoast(Canvas& canvas) {
  const Canvas land = canvas;
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      if (land.at(x, y) != kLand) continue;
      const bool bySea = land.at(x - 1, y) == kSea || land.at(x + 1, y) == kSea ||
                         land.at(x, y - 1) == kSea || land.at(x, y + 1) == kSea;
      if (bySea) canvas.set(x, y, kCoast);
    }
  }
}

// A city's mark, as the legend explains it: a square for the largest, a diamond, a dot; each
// with a black edge, so that it stands out on land and coast alike.
void drawMark(Canvas& canvas, int cx, int cy, int sizeClass) {
  const std::uint8_t colour = sizeClass == 1   ? attr::kLightRed
                              : sizeClass == 2 ? attr::kYellow
                                               : attr::kWhite;
  const auto shape = [sizeClass](int dx, int dy) {
    switch (sizeClass) {
      case 1:
        return std::max(std::abs(dx), std::abs(dy));  // a square
      case 2:
        return std::abs(dx) + std::abs(dy) - 1;  // a diamond
      default:
        return static_cast<int>(std::lround(std::sqrt(dx * dx + dy * dy)));  // a dot
    }
  };
  const int radius = sizeClass == 1 ? 4 : sizeClass == 2 ? 5 : 3;
  for (int dy = -radius - 1; dy <= radius + 1; ++dy) {
    for (int dx = -radius - 1; dx <= radius + 1; ++dx) {
      const int distance = shape(dx, dy);
      if (distance <= radius) canvas.set(cx + dx, cy + dy, colour);
      if (distance == radius + 1) canvas.set(cx + dx, cy + dy, kEdge);
    }
  }
}

// A text in the glyphs, each on a cell of the background colour.
void drawText(Canvas& canvas, const Glyphs& glyphs, int left, int top, std::string_view text,
              std::uint8_t foreground, std::uint8_t background) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto found = glyphs.find(text[i]);
    const int x0 = left + static_cast<int>(i) * kGlyphWidth;
    for (int row = 0; row < kGlyphHeight; ++row) {
      const std::uint8_t bits =
          found == glyphs.end() ? 0 : found->second[static_cast<std::size_t>(row)];
      for (int column = 0; column < kGlyphWidth; ++column) {
        const bool set = (bits & (0x80 >> column)) != 0;
        canvas.set(x0 + column, top + row, set ? foreground : background);
      }
    }
  }
}

// The nearest land pixel to a place (itself when it is on land), looking a few pixels around.
std::pair<int, int> nearestLandPixel(const Canvas& canvas, int x, int y) {
  if (canvas.at(x, y) != kSea) return {x, y};
  std::pair<int, int> best{x, y};
  int bestDistance = std::numeric_limits<int>::max();
  constexpr int kReach = 3 * kPointPixels;
  for (int dy = -kReach; dy <= kReach; ++dy) {
    for (int dx = -kReach; dx <= kReach; ++dx) {
      const int distance = dx * dx + dy * dy;
      if (distance < bestDistance && canvas.at(x + dx, y + dy) != kSea) {
        best = {x + dx, y + dy};
        bestDistance = distance;
      }
    }
  }
  return best;
}

std::uint8_t foregroundOf(std::uint8_t attribute) { return attribute & 0x0F; }
std::uint8_t backgroundOf(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }

}  // namespace

Glyphs parseGlyphs(std::string_view text) {
  Glyphs glyphs;
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with("glyph ") || i + kGlyphHeight >= lines.size()) continue;
    const unsigned long code = std::strtoul(std::string(lines[i].substr(6)).c_str(), nullptr, 16);
    std::array<std::uint8_t, kGlyphHeight> rows{};
    bool whole = code > 0 && code < 128;
    for (int row = 0; row < kGlyphHeight && whole; ++row) {
      const std::string_view bits = lines[i + 1 + static_cast<std::size_t>(row)];
      if (bits.size() != kGlyphWidth || bits.find_first_not_of("#.") != std::string_view::npos) {
        whole = false;
        break;
      }
      for (int column = 0; column < kGlyphWidth; ++column) {
        if (bits[static_cast<std::size_t>(column)] == '#') {
          rows[static_cast<std::size_t>(row)] |= static_cast<std::uint8_t>(0x80 >> column);
        }
      }
    }
    if (whole) glyphs[static_cast<char>(code)] = rows;
  }
  return glyphs;
}

std::vector<std::uint8_t> drawMapPicture(const std::vector<Island>& islands,
                                         const std::vector<City>& cities, const Glyphs& glyphs) {
  Canvas canvas;
  fillLand(canvas, islands);
  drawCoast(canvas);

  const LandMap land = rasterize(islands);
  const std::vector<CityMark> marks = placeCities(cities, land);
  for (std::size_t i = 0; i < cities.size(); ++i) {
    const Pixel at = toPixel(cities[i].place);
    const auto [x, y] = nearestLandPixel(canvas, static_cast<int>(std::lround(at.x)),
                                         static_cast<int>(std::lround(at.y)));
    drawMark(canvas, x, y, cities[i].sizeClass);
  }
  for (std::size_t i = 0; i < cities.size(); ++i) {
    if (marks[i].labelRow < 0) continue;
    drawText(canvas, glyphs, marks[i].labelColumn * kGlyphWidth,
             kTop + marks[i].labelRow * kGlyphHeight, cities[i].name, attr::kWhite, kSea);
  }
  for (const MapText& text : mapTexts(islands)) {
    const bool prompt = text.row == kRows - 1;
    const int top = prompt ? kPromptTop : kTop + text.row * kGlyphHeight;
    const int left = text.column * kGlyphWidth;
    drawText(canvas, glyphs, left, top, text.text, foregroundOf(text.attribute),
             prompt ? kSea : backgroundOf(text.attribute));
    // A legend's text starts with a blank, which its mark may reach into.
    if (text.markSize != 0) drawMark(canvas, left - 2, top + kGlyphHeight / 2, text.markSize);
  }
  return canvas.take();
}

}  // namespace veltrane
