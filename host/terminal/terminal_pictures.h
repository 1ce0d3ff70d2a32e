// Pictures on the real terminal: what the terminal says it can show, asked with a short bound,
// and a picture in the form it takes (sixel graphics, or the kitty terminal's graphics
// protocol). A terminal that says neither, or says nothing in time, shows the cells.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

enum class PictureProtocol { kNone, kSixel, kKitty };

// VELTRANE_PICTURES: "0" shows the cells and asks nothing; "sixel" or "kitty" take that form
// without asking (for a multiplexer that passes pictures through); anything else, or unset,
// asks the terminal.
inline constexpr const char* kPicturesVariable = "VELTRANE_PICTURES";
enum class PictureSetting { kAsk, kNever, kSixel, kKitty };
PictureSetting pictureSetting(const char* value);

// What the terminal's answers said, picked out of the bytes it sent. Everything else among
// them (keys typed meanwhile) is kept, in order.
struct TerminalReplies {
  bool attributesSeen = false;  // the Primary Device Attributes: every terminal answers it
  bool sixel = false;           // ...with a 4 among them
  std::string version;          // XTVERSION's text, "kitty(0.26.5)", "tmux 3.3a"
  bool kittyGraphics = false;   // an OK to the kitty graphics query
  int pixelHeight = 0;          // CSI 14 t: the text area's size in pixels
  int pixelWidth = 0;
  std::string keys;  // the bytes that were no answer
};
TerminalReplies scanReplies(std::string_view bytes);

// The queries: XTVERSION (ignored where unknown: it is a well-formed control sequence), the
// text area's size in pixels where the window size has none, then the Primary Device
// Attributes last, as the sentinel that tells that every answer has come.
std::string firstQueries(bool askPixels);
// The kitty graphics query and the sentinel again: sent only to a terminal that named itself
// as one that knows the protocol (another could print it as text).
std::string kittyQueries();
bool namesKittyGraphics(std::string_view version);

// Asks the terminal on outFd what pictures it shows, reading its answers from inFd until the
// sentinel, and never past the deadline. Keys typed meanwhile are handed back in keys.
struct PictureAbilities {
  PictureProtocol protocol = PictureProtocol::kNone;
  int pixelHeight = 0;  // the text area in pixels; 0 where unknown
  int pixelWidth = 0;
};
PictureAbilities askForPictures(int inFd, int outFd, bool askPixels,
                                std::chrono::steady_clock::time_point deadline, std::string& keys);

// Where a picture goes: its size in pixels as sent, and in cells, in the top left of the
// 80x25 cells, as large as they hold it with its shape kept. A sixel picture stays above the
// last row (the terminal moves its cursor to the row below it, which must not scroll), and its
// height is a whole number of sixel bands.
struct PicturePlace {
  int width = 0;
  int height = 0;
  int columns = 0;
  int rows = 0;
};
PicturePlace placePicture(PictureProtocol protocol, int pictureWidth, int pictureHeight,
                          int cellWidth, int cellHeight);

// The lines (rows or columns) of a picture kept at a new number of them, in order, from how
// many pixels each differs in from the line before it. Larger, each line as often as its share.
// Smaller, each band of lines (the cell of the grid the picture's lettering stands on) keeps
// its share of them, those that differ most from the line before: so a glyph loses a blank line
// or one of the two lines of a stroke two pixels wide, not a stroke.
std::vector<int> keptLines(std::span<const long> change, int count, int band);
// The colours at the new size: the rows and columns that keptLines keeps, in bands of the
// picture's cell.
std::vector<std::uint8_t> scaleColours(std::span<const std::uint8_t> colours, int width, int height,
                                       int newWidth, int newHeight, int cellWidth, int cellHeight);

// The pixels (colours of the PC palette, row after row) as a sixel image.
std::string sixelImage(std::span<const std::uint8_t> colours, int width, int height);
// A PNG file as a kitty image put at the cursor over columns x rows cells, the cursor left where
// it was and no answer asked for; and what deletes every image again.
std::string kittyImage(std::string_view png, int columns, int rows);
std::string kittyDeleteImages();

}  // namespace veltrane
