/*
 * Finds out which picture protocol the terminal speaks, works out how large a picture can be, and
 * builds the escape sequences that draw it. askForPictures writes the queries, gathers everything
 * read into one buffer, and lets scanReplies part the answers from the typed keys. placePicture
 * fits a picture into the cell grid, scaleColours resizes palette pixels by keeping or repeating
 * whole rows and columns, and sixelImage and kittyImage encode the result as text. Nothing is
 * remembered between calls, so each function depends on its arguments, and the two that talk to
 * the terminal also on a deadline.
 */
#include "host/terminal/terminal_pictures.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>

#include "console/picture.h"

namespace veltrane {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kStringEnd = "\x1b\\";  // ST, the end of a DCS or APC string

// The number of Primary Device Attributes answers among the bytes.
int attributesAnswers(std::string_view bytes) {
  int answers = 0;
  for (std::size_t at = bytes.find("\x1b[?"); at != std::string_view::npos;
       at = bytes.find("\x1b[?", at + 1)) {
    // Digits and semicolons must run up to a final "c". An answer cut off by the end of a read is
    // not counted until the rest has arrived, so the caller goes on reading.
    std::size_t end = at + 3;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
      ++end;
    }
    if (end < bytes.size() && bytes[end] == 'c') ++answers;
  }
  return answers;
}

// The parts are views into the caller's text, which must outlive them. There is at least one part:
// an empty text gives one empty part, and "4;600;800" gives "4", "600" and "800".
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

int number(std::string_view digits) {
  int value = 0;
  for (const char c : digits) {
    // The limit is tested before the multiplication, so the value cannot pass 1,000,009 and an int
    // does not overflow. A stray character or a number too long gives 0, which the callers take as
    // an unknown size.
    if (c < '0' || c > '9' || value > 100'000) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Whether a CSI sequence's body (its parameters and final byte) is an answer, and what it says.
bool takeControlAnswer(std::string_view body, TerminalReplies& replies) {
  // The body must not be empty; scanReplies passes at least the final byte.
  const char final = body.back();
  const std::string_view parameters = body.substr(0, body.size() - 1);
  if (final == 'c' && parameters.starts_with('?')) {
    replies.attributesSeen = true;
    for (const std::string_view part : split(parameters.substr(1), ';')) {
      // Whole parameters are compared, so the 4 in "64" does not count as sixel support.
      if (part == "4") replies.sixel = true;
    }
    return true;
  }
  if (final == 't' && parameters.starts_with("4;")) {
    const std::vector<std::string_view> parts = split(parameters, ';');
    // Height comes before width: "4;600;800t" is 600 high and 800 wide. With another number of
    // parts the sizes stay as they were, but the sequence is still consumed as an answer.
    if (parts.size() == 3) {
      replies.pixelHeight = number(parts[1]);
      replies.pixelWidth = number(parts[2]);
    }
    return true;
  }
  // Anything else, such as the "A" of an arrow key, goes back to the caller as typed input.
  return false;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      // The cast keeps a byte of 0x80 or more from being sign-extended over the bytes already in
      // the group. Missing bytes count as zero bits.
      group = group << 8 | (i < left ? static_cast<std::uint8_t>(bytes[at + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      // A group of n bytes gives n + 1 letters and then padding: the single byte 0x4D becomes
      // "TQ==".
      text += i <= left ? kBase64[(group >> (18 - 6 * i)) & 0x3F] : '=';
    }
  }
  return text;
}

// Writes the bytes by the deadline; false when the terminal took them not all by then (its
// output held, or gone).
bool writeBy(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
  while (!bytes.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd output{fd, POLLOUT, 0};
    // Waiting for room before each write bounds the time spent on a terminal whose output is held.
    // Less than a whole millisecond left counts as the deadline passed.
    if (left.count() <= 0 || ::poll(&output, 1, static_cast<int>(left.count())) == 0) return false;
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (written <= 0) return false;
    // A write may take only part of the bytes; the rest goes round again under the same deadline.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void appendNumber(std::string& out, int value) { out += std::to_string(value); }

// One run of a sixel character: repeated with "!" where that is shorter.
void appendRun(std::string& out, char sixel, int count) {
  // "!3~" is as long as "~~~", so the repeat form saves something only from four on.
  if (count > 3) {
    out += '!';
    appendNumber(out, count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

}  // namespace

std::vector<int> keptLines(std::span<const long> change, int count, int band) {
  const long lines = static_cast<long>(change.size());
  std::vector<int> kept;
  if (count >= lines) {  // larger: each line as often as its share
    // Three lines stretched to five become 0, 0, 1, 1, 2.
    for (long i = 0; i < count; ++i) kept.push_back(static_cast<int>(i * lines / count));
    return kept;
  }
  // A band of 0 would never move the loop below forward.
  band = std::max(band, 1);
  for (long start = 0; start < lines; start += band) {
    // Shares are differences of running totals, so rounding loses nothing: 16 lines cut to 11 in
    // bands of 8 keep 5 and then 6. A share never exceeds its band, so the resize below only
    // shrinks.
    const long end = std::min(lines, start + band);
    // The band's share of the lines kept; of its lines, those that change the most from the
    // line above them (the picture's first line first of all).
    const long keep = end * count / lines - start * count / lines;
    std::vector<long> order;
    for (long line = start; line < end; ++line) order.push_back(line);
    // The stable sort lets the earlier line win among lines that change equally.
    std::stable_sort(order.begin(), order.end(), [&](long a, long b) {
      const long ca =
          a == 0 ? std::numeric_limits<long>::max() : change[static_cast<std::size_t>(a)];
      const long cb =
          b == 0 ? std::numeric_limits<long>::max() : change[static_cast<std::size_t>(b)];
      return ca > cb;
    });
    order.resize(static_cast<std::size_t>(keep));
    // The choice was made by amount of change; the lines have to go back into picture order.
    std::sort(order.begin(), order.end());
    for (const long line : order) kept.push_back(static_cast<int>(line));
  }
  return kept;
}

PictureSetting pictureSetting(const char* value) {
  // Building a string_view from a null pointer is undefined, so null is settled first.
  if (value == nullptr) return PictureSetting::kAsk;
  const std::string_view text(value);
  if (text == "0") return PictureSetting::kNever;
  if (text == "sixel") return PictureSetting::kSixel;
  if (text == "kitty") return PictureSetting::kKitty;
  return PictureSetting::kAsk;
}

TerminalReplies scanReplies(std::string_view bytes) {
  TerminalReplies replies;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // An Escape at the very end of the bytes has no introducer and is kept as a key.
    if (bytes[at] != kEsc || at + 1 >= bytes.size()) {
      replies.keys += bytes[at++];
      continue;
    }
    const char introducer = bytes[at + 1];
    if (introducer == '[') {
      std::size_t end = at + 2;
      while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3F) ++end;
      if (end < bytes.size() && bytes[end] >= 0x40 && bytes[end] <= 0x7E &&
          takeControlAnswer(bytes.substr(at + 2, end + 1 - (at + 2)), replies)) {
        at = end + 1;
        continue;
      }
      // Only the Escape is moved here. The rest of the sequence follows byte by byte in later
      // rounds, so an unrecognised or unfinished sequence reaches the keys whole and in order.
      replies.keys += bytes[at++];
      continue;
    }
    if (introducer == 'P' || introducer == '_') {  // a string that no key sends: all answer
      // A string without its terminator takes all the remaining bytes with it, so that half an
      // answer does not turn into keystrokes.
      const std::size_t end = bytes.find(kStringEnd, at + 2);
      const std::string_view body =
          bytes.substr(at + 2, (end == std::string_view::npos ? bytes.size() : end) - (at + 2));
      if (introducer == 'P' && body.starts_with(">|")) replies.version = body.substr(2);
      // Everything from the first semicolon on must be exactly ";OK": "Gi=31;OK" passes, while an
      // error text or a missing semicolon does not.
      if (introducer == '_' && body.starts_with('G') &&
          body.substr(body.find(';') == std::string_view::npos ? body.size() : body.find(';')) ==
              ";OK") {
        replies.kittyGraphics = true;
      }
      at = end == std::string_view::npos ? bytes.size() : end + kStringEnd.size();
      continue;
    }
    replies.keys += bytes[at++];
  }
  return replies;
}

std::string firstQueries(bool askPixels) {
  std::string queries = "\x1b[>0q";  // XTVERSION
  if (askPixels) queries += "\x1b[14t";
  // This has to stay last: askForPictures stops reading once its answer is in, taking the earlier
  // answers to have come before it.
  queries += "\x1b[c";
  return queries;
}

// a=q makes the terminal check the one-pixel image without showing it. The attributes query behind
// it ends the wait even where the graphics query gets no answer.
std::string kittyQueries() { return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c"; }

bool namesKittyGraphics(std::string_view version) {
  for (const std::string_view name : {"kitty", "WezTerm", "ghostty"}) {
    if (version.starts_with(name)) return true;
  }
  return false;
}

PictureAbilities askForPictures(int inFd, int outFd, bool askPixels,
                                std::chrono::steady_clock::time_point deadline, std::string& keys) {
  std::string received;
  // Reads until the sentinel has answered as often as it was sent; false at the deadline.
  const auto readAnswers = [&](int sentinels) {
    // The count covers all bytes received so far, so the second round asks for 2, not 1.
    while (attributesAnswers(received) < sentinels) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd input{inFd, POLLIN, 0};
      // The time left was rounded down to whole milliseconds; the extra one keeps the wait from
      // ending just short of the deadline.
      const int ready = ::poll(&input, 1, static_cast<int>(left.count()) + 1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      std::array<char, 512> bytes{};
      const ssize_t count = ::read(inFd, bytes.data(), bytes.size());
      if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // End of input or a real read error: no further answer can come.
      if (count <= 0) return false;
      received.append(bytes.data(), static_cast<std::size_t>(count));
    }
    return true;
  };
  const auto send = [outFd, deadline](const std::string& bytes) {
    return writeBy(outFd, bytes, deadline);
  };

  PictureAbilities abilities;
  if (send(firstQueries(askPixels)) && readAnswers(1)) {
    TerminalReplies replies = scanReplies(received);
    // If this second round fails, the replies of the first still stand, and sixel can be chosen
    // from them.
    if (namesKittyGraphics(replies.version) && send(kittyQueries()) && readAnswers(2)) {
      // The whole buffer is scanned afresh, so the sixel flag and pixel sizes from the first round
      // are found again.
      replies = scanReplies(received);
    }
    abilities.protocol = replies.kittyGraphics ? PictureProtocol::kKitty
                         : replies.sixel       ? PictureProtocol::kSixel
                                               : PictureProtocol::kNone;
    abilities.pixelHeight = replies.pixelHeight;
    abilities.pixelWidth = replies.pixelWidth;
  }
  // Done on failure too, so keys typed during a wait that timed out are still handed back. It
  // replaces whatever keys held before.
  keys = scanReplies(received).keys;
  return abilities;
}

PicturePlace placePicture(PictureProtocol protocol, int pictureWidth, int pictureHeight,
                          int cellWidth, int cellHeight) {
  PicturePlace place;
  if (pictureWidth <= 0 || pictureHeight <= 0 || cellWidth <= 0 || cellHeight <= 0) return place;
  const bool sixel = protocol == PictureProtocol::kSixel;
  const long areaWidth = 80L * cellWidth;
  const long areaHeight = (sixel ? 24L : 25L) * cellHeight;
  long width = areaWidth;
  // The full width is tried first; only when the height then overflows is the height fixed and the
  // width derived from it.
  long height = areaWidth * pictureHeight / pictureWidth;
  if (height > areaHeight) {
    height = areaHeight;
    width = areaHeight * pictureWidth / pictureHeight;
  }
  if (sixel) {
    // Sixel example: a 640x350 picture on 8x16 cells has an area of 640x384. Height 350 drops to
    // 348, a multiple of 6, and the width follows as 348 * 640 / 350 = 636. That covers 80 columns
    // and 22 rows after rounding to the nearest cell.
    height -= height % 6;
    width = height * pictureWidth / pictureHeight;
  }
  place.columns = static_cast<int>(std::clamp((width + cellWidth / 2) / cellWidth, 1L, 80L));
  place.rows = static_cast<int>(std::clamp((height + cellHeight / 2) / cellHeight, 1L, 25L));
  if (sixel) {
    place.width = static_cast<int>(width);
    place.height = static_cast<int>(height);
  } else {  // the terminal scales the picture to its cells itself
    place.width = pictureWidth;
    place.height = pictureHeight;
  }
  return place;
}

std::vector<std::uint8_t> scaleColours(std::span<const std::uint8_t> colours, int width, int height,
                                       int newWidth, int newHeight, int cellWidth, int cellHeight) {
  const auto at = [&](int x, int y) {
    // Pixels lie row after row, so colours must hold at least width * height of them.
    return colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)];
  };
  // How many pixels each row differs in from the one above it, each column from the one before.
  std::vector<long> rowChange(static_cast<std::size_t>(height), 0);
  std::vector<long> columnChange(static_cast<std::size_t>(width), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Row 0 and column 0 keep a count of 0 here; keptLines ranks them first by their index.
      if (y > 0 && at(x, y) != at(x, y - 1)) ++rowChange[static_cast<std::size_t>(y)];
      if (x > 0 && at(x, y) != at(x - 1, y)) ++columnChange[static_cast<std::size_t>(x)];
    }
  }
  // Rows and columns are chosen once for the whole picture, so straight edges stay straight. The
  // cell sizes are the bands, in pixels of the unscaled picture.
  const std::vector<int> rows = keptLines(rowChange, newHeight, cellHeight);
  const std::vector<int> columns = keptLines(columnChange, newWidth, cellWidth);
  std::vector<std::uint8_t> scaled;
  scaled.reserve(static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight));
  for (const int y : rows) {
    for (const int x : columns) scaled.push_back(at(x, y));
  }
  return scaled;
}

std::string sixelImage(std::span<const std::uint8_t> colours, int width, int height) {
  // The second parameter, 1, leaves pixels that no colour sets as they are on the screen; the
  // quoted part gives square pixels and the size.
  std::string out = "\x1bP0;1;0q\"1;1;";
  appendNumber(out, width);
  out += ';';
  appendNumber(out, height);
  for (int colour = 0; colour < 16; ++colour) {
    out += '#';
    appendNumber(out, colour);
    out += ";2";
    for (const int shift : {16, 8, 0}) {
      const int value =
          static_cast<int>(kPcPalette[static_cast<std::size_t>(colour)] >> shift) & 0xFF;
      out += ';';
      // Sixel colours are percentages, rounded to the nearest: a component of 170 becomes (17000 +
      // 127) / 255 = 67.
      appendNumber(out, (value * 100 + 127) / 255);
    }
  }
  // One row of width bytes for each of the 16 colours; each byte gathers the six pixels of one
  // column of the band. It is reused, hence the clearing for every band.
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(16 * width));
  for (int top = 0; top < height; top += 6) {
    std::fill(bits.begin(), bits.end(), 0);
    std::array<bool, 16> used{};
    // The last band may have fewer than six rows; its missing rows stay unset.
    for (int row = 0; row < 6 && top + row < height; ++row) {
      const std::uint8_t* line = colours.data() + static_cast<std::size_t>(top + row) * width;
      for (int x = 0; x < width; ++x) {
        // The mask keeps the index inside the 16 palette entries and the bit rows.
        const std::uint8_t colour = line[x] & 0x0F;
        used[colour] = true;
        bits[static_cast<std::size_t>(colour * width + x)] |= static_cast<std::uint8_t>(1 << row);
      }
    }
    bool first = true;
    for (int colour = 0; colour < 16; ++colour) {
      if (!used[static_cast<std::size_t>(colour)]) continue;
      // "$" returns to the left edge of the same band, so each further colour is laid over those
      // before it.
      if (!first) out += '$';
      first = false;
      out += '#';
      appendNumber(out, colour);
      const std::uint8_t* line = bits.data() + static_cast<std::size_t>(colour * width);
      int end = width;
      while (end > 0 && line[end - 1] == 0) --end;  // blank sixels at the end need not go
      for (int x = 0; x < end;) {
        int run = 1;
        while (x + run < end && line[x + run] == line[x]) ++run;
        // The lowest bit is the top pixel. Adding "?" to the 0 to 63 range gives printable
        // characters: rows 0 and 2 set make 5, sent as "D".
        appendRun(out, static_cast<char>('?' + line[x]), run);
        x += run;
      }
    }
    out += '-';
  }
  out += kStringEnd;
  return out;
}

std::string kittyImage(std::string_view png, int columns, int rows) {
  constexpr std::size_t kChunk = 4096;  // the protocol's largest piece of data
  const std::string data = base64(png);
  std::string out;
  // The test for 0 lets empty data still produce one complete command.
  for (std::size_t at = 0; at < data.size() || at == 0; at += kChunk) {
    const bool last = at + kChunk >= data.size();
    out += "\x1b_G";
    // Only the first piece carries the image's settings; the following ones carry just the m flag
    // and data.
    if (at == 0) {
      out += "a=T,f=100,t=d,C=1,q=2,c=";
      appendNumber(out, columns);
      out += ",r=";
      appendNumber(out, rows);
      out += ',';
    }
    // m=1 promises more data, m=0 ends it. A PNG of 5000 bytes is 6668 base64 characters, sent as
    // 4096 with m=1 and 2572 with m=0. The piece size is a multiple of 4, so no base64 group is
    // split.
    out += last ? "m=0;" : "m=1;";
    out += std::string_view(data).substr(at, kChunk);
    out += kStringEnd;
    if (last) break;
  }
  return out;
}

// The capital A also frees the stored image data; a small one would only take the images off the
// screen.
std::string kittyDeleteImages() { return "\x1b_Ga=d,d=A,q=2\x1b\\"; }

}  // namespace veltrane
