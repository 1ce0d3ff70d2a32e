// Works out the map program's cells, picture and words from the map's data, once, at build
// time, and writes them as a C++ source for the program to carry, with the picture as a PNG
// file beside it:
//   make_map OUTLINE CITIES GLYPHS OUTPUT.cpp OUTPUT.png
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "companions/map.h"
#include "companions/map_picture.h"
#include "console/console.h"
#include "console/memory_terminal.h"
#include "console/picture.h"

namespace {

using namespace veltrane;

// Reads in binary mode, so the bytes arrive unchanged on every platform. An empty file gives an
// empty string; one that cannot be opened throws, which main turns into exit status 1.
std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares the whole old content first and returns without opening the file for writing when it is
// equal. The file's modification time then stays as it was, so a build that goes by times has no
// reason to compile the output again.
void writeIfChanged(const std::string& path, const std::string& content) {
  {
    // The inner block closes the reader before the same path is opened for writing and truncated.
    std::ifstream in(path, std::ios::binary);
    if (in && std::string(std::istreambuf_iterator<char>(in), {}) == content) return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // The flush pushes buffered bytes out while an error can still be reported; the destructor would
  // drop it silently. A failed open shows up here too, since the stream stays in its failed state.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// An indexed PNG of 4 bits a pixel with the PC palette, at the best compression.
std::string png(const std::vector<std::uint8_t>& colours, int width, int height) {
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(writer);
  std::string bytes;
  if (setjmp(png_jmpbuf(writer))) {
    png_destroy_write_struct(&writer, &info);
    throw std::runtime_error("cannot make the PNG");
  }
  // The address of bytes comes back to the callback through png_get_io_ptr, so the encoded pieces
  // are gathered in memory in the order libpng makes them.
  png_set_write_fn(
      writer, &bytes,
      [](png_structp w, png_bytep data, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(w))->append(reinterpret_cast<char*>(data), length);
      },
      nullptr);
  png_set_IHDR(writer, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t rgb = kPcPalette[static_cast<std::size_t>(i)];
    // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xAA5500 gives 170, 85, 0.
    palette[i] = {static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8 & 0xFF),
                  static_cast<png_byte>(rgb & 0xFF)};
  }
  png_set_PLTE(writer, info, palette, 16);
  png_set_compression_level(writer, 9);
  png_set_filter(writer, 0, PNG_FILTER_NONE);
  png_write_info(writer, info);
  // Two pixels share a byte, rounded up for an odd width: 640 pixels take 320 bytes, 5 take 3.
  std::vector<png_byte> row(static_cast<std::size_t>((width + 1) / 2));
  for (int y = 0; y < height; ++y) {
    // Pixels are ORed into the row, so the last row's bits must be cleared first.
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t colour = colours[static_cast<std::size_t>(y * width + x)];
      // The left pixel of a pair goes into the high half: colours 2 and 10 make 0x2A. A colour
      // above 15 at an odd x would spill into its left neighbour.
      row[static_cast<std::size_t>(x / 2)] |=
          static_cast<png_byte>(x % 2 == 0 ? colour << 4 : colour);
    }
    png_write_row(writer, row.data());
  }
  png_write_end(writer, nullptr);
  png_destroy_write_struct(&writer, &info);
  return bytes;
}

void byteArray(std::ostringstream& out, const char* name, std::string_view bytes) {
  out << "const unsigned char " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The inner cast matters where char is signed: byte 0x89 would otherwise print as 4294967177
    // instead of 137.
    out << (i % 20 == 0 ? "\n    " : " ")
        << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
  }
  // The closing 0 keeps the array from being empty when there are no bytes. It is no part of the
  // data, and the sizes main writes leave it out.
  out << "0};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: make_map OUTLINE CITIES GLYPHS OUTPUT.cpp OUTPUT.png\n");
    return 2;
  }
  try {
    const std::vector<Island> islands = parseOutline(readFile(argv[1]));
    const std::vector<City> cities = parseCities(readFile(argv[2]));
    const Glyphs glyphs = parseGlyphs(readFile(argv[3]));

    MemoryTerminal terminal;
    Console console(terminal);
    drawMap(console, islands, cities);
    const Screen& screen = console.screen();
    std::string cells;
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        // Character first, then attribute, row after row; paintCells reads the pairs back in this
        // order, so the two must change together.
        cells += static_cast<char>(screen.cell(row, column).character);
        cells += static_cast<char>(screen.cell(row, column).attribute);
      }
    }

    const std::vector<std::uint8_t> colours = drawMapPicture(islands, cities, glyphs);
    const std::vector<std::uint8_t> runs = runsOf(colours);
    const std::string picturePng = png(colours, kPictureWidth, kPictureHeight);
    const std::string words = mapInWords(islands, cities);

    std::ostringstream out;
    out << "// Made at build time by companions/map/make_map.cpp from the map's data.\n"
           "#include \"companions/built_map.h\"\n\n"
           "namespace veltrane::built {\n\nnamespace {\n";
    byteArray(out, "kCells", cells);
    byteArray(out, "kRuns", std::string(runs.begin(), runs.end()));
    byteArray(out, "kPng", picturePng);
    byteArray(out, "kWords", words);
    // The Picture is filled by position, so its values must follow the order of that struct's
    // fields.
    out << "}  // namespace\n\n"
        << "std::span<const std::uint8_t> mapCells() { return {kCells, " << cells.size() << "}; }\n"
        << "int mapCursorRow() { return " << screen.cursorRow() << "; }\n"
        << "int mapCursorColumn() { return " << screen.cursorColumn() << "; }\n"
        << "Picture mapPicture() {\n"
        << "  return {" << kPictureWidth << ", " << kPictureHeight << ", {kRuns, " << runs.size()
        << "}, {reinterpret_cast<const char*>(kPng), " << picturePng.size()
        << "}, {reinterpret_cast<const char*>(kWords), " << words.size() << "}, " << kGlyphWidth
        << ", " << kGlyphHeight << "};\n}\n\n"
        << "}  // namespace veltrane::built\n";
    // Both writes come after all the reading, drawing and encoding, so a failure in those leaves
    // the old outputs in place.
    writeIfChanged(argv[4], out.str());
    writeIfChanged(argv[5], picturePng);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make_map: %s\n", failure.what());
    return 1;
  }
  return 0;
}
