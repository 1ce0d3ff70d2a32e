// The map program on a pseudo-terminal that answers its questions as a terminal of each kind
// would: a sixel terminal, kitty, a terminal without pictures, tmux, and one that says nothing.
// It gets a sixel picture, a kitty image, and the cells three times; the pictures decode to the
// build's picture, scaled as sent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companions/built_map.h"
#include "console/picture.h"
#include "host/terminal/terminal_pictures.h"

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Long enough for a sanitizer build on a busy machine; only a fault ever reaches it.
constexpr milliseconds kDeadline{8000};
// The program waits this long at most for answers that do not come.
constexpr milliseconds kAnswerBound{100};
// What scheduling on a busy machine may add to it.
constexpr milliseconds kSlack{250};

// How a terminal answers the program's questions; empty: it does not answer that one.
struct Terminal {
  const char* name;
  std::string version;            // to XTVERSION
  std::string attributes;         // to the Primary Device Attributes
  std::string pixels;             // to CSI 14 t
  std::string kitty;              // to the kitty graphics query
  unsigned short pixelWidth = 0;  // the window's pixels, as the kernel has them
  unsigned short pixelHeight = 0;
  enum class Shows { kSixel, kKitty, kCells } shows;
  const char* setting = nullptr;  // NAME=value for the program's environment
  bool asked = true;              // whether the program asks the terminal anything
};

// The program on a pseudo-terminal of its own; what it writes is answered as the terminal would.
class AnsweringTerminal {
 public:
  AnsweringTerminal(const Terminal& terminal, const char* program) : terminal_(terminal) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    size.ws_xpixel = terminal.pixelWidth;
    size.ws_ypixel = terminal.pixelHeight;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
      throw std::runtime_error("openpty");
    started_ = Clock::now();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (slave > 2) close(slave);
      close(master_);
      const char* environment[] = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                   "PATH=/usr/bin:/bin",  "ASAN_OPTIONS=detect_leaks=0",
                                   terminal.setting,      nullptr};
      execle(program, program, nullptr, environment);
      _exit(127);
    }
    close(slave);
  }
  ~AnsweringTerminal() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  // Reads and answers until the condition holds; false at the deadline or the end.
  template <class Condition>
  bool readUntil(Condition condition, milliseconds deadline = kDeadline) {
    const auto end = Clock::now() + deadline;
    while (!condition()) {
      const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
      if (left <= 0) return false;
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
      std::array<char, 65536> bytes{};
      const ssize_t count = read(master_, bytes.data(), bytes.size());
      if (count <= 0) return condition();  // the program has gone: nothing more can come
      output_.append(bytes.data(), static_cast<std::size_t>(count));
      answer();
    }
    return true;
  }
  // Reads for the span, answering.
  void readFor(milliseconds span) {
    readUntil([] { return false; }, span);
  }

  void type(std::string_view bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  // The window changes its number of cells, its font staying.
  void resize(unsigned short rows, unsigned short columns) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    ioctl(master_, TIOCSWINSZ, &size);
  }

  std::optional<int> waitForExit() {
    const auto ended = [this] {
      int status = 0;
      if (!exited_ && waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        status_ = status;
      }
      return exited_;
    };
    readUntil(ended);
    for (const auto end = Clock::now() + kDeadline; !ended() && Clock::now() < end;) {
      usleep(1000);
    }
    if (!exited_) return std::nullopt;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }

  const std::string& output() const { return output_; }
  // When the Primary Device Attributes were first asked; nullopt before.
  std::optional<Clock::time_point> askedAt() const { return askedAt_; }

 private:
  // The questions in what came since the last look, answered in their order.
  void answer() {
    std::string answers;
    const std::string_view questions[] = {"\x1b[>0q", "\x1b[14t", "\x1b_Gi=31,s=1,v=1,a=q",
                                          "\x1b[c"};
    for (std::size_t at; (at = output_.find('\x1b', scanned_)) != std::string::npos;) {
      const std::string_view rest = std::string_view(output_).substr(at);
      std::size_t asked = std::size(questions);
      bool partial = false;
      for (std::size_t i = 0; i < std::size(questions); ++i) {
        if (rest.starts_with(questions[i])) asked = i;
        if (rest.size() < questions[i].size() && questions[i].starts_with(rest)) partial = true;
      }
      if (asked == std::size(questions) && partial) break;  // the rest may still come
      scanned_ = at + 1;
      if (asked == 0) answers += terminal_.version;
      if (asked == 1) answers += terminal_.pixels;
      if (asked == 2) answers += terminal_.kitty;
      if (asked == 3) {
        if (!askedAt_) askedAt_ = Clock::now();
        answers += terminal_.attributes;
      }
    }
    if (!answers.empty()) type(answers);
  }

  const Terminal& terminal_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  Clock::time_point started_;
  std::string output_;
  std::size_t scanned_ = 0;
  std::optional<Clock::time_point> askedAt_;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row after row
};

// Sixel colours are given in percent: the PC colour a register's colour stands for.
std::uint32_t nearestPcColour(std::uint32_t rgb) {
  std::uint32_t best = 0;
  int bestDistance = 1 << 30;
  for (const std::uint32_t colour : kPcPalette) {
    int distance = 0;
    for (const int shift : {16, 8, 0}) {
      const int d =
          static_cast<int>(rgb >> shift & 0xFF) - static_cast<int>(colour >> shift & 0xFF);
      distance += d * d;
    }
    if (distance < bestDistance) {
      best = colour;
      bestDistance = distance;
    }
  }
  return best;
}

// The first sixel image in the bytes, decoded: its raster size, its colour registers (in
// percent), the bands of six rows with their repeats, carriage returns and new lines.
std::optional<Image> decodeSixel(std::string_view bytes) {
  const std::size_t start = bytes.find("\x1bP");
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t q = bytes.find('q', start);
  const std::size_t end = bytes.find("\x1b\\", q);
  if (q == std::string_view::npos || end == std::string_view::npos) return std::nullopt;
  std::string_view data = bytes.substr(q + 1, end - q - 1);
  const auto number = [&data]() {
    int value = 0;
    while (!data.empty() && data.front() >= '0' && data.front() <= '9') {
      value = value * 10 + (data.front() - '0');
      data.remove_prefix(1);
    }
    return value;
  };
  const auto skip = [&data](char c) {
    if (!data.empty() && data.front() == c) data.remove_prefix(1);
  };
  Image image;
  std::array<std::uint32_t, 256> registers{};
  int colour = 0;
  int x = 0;
  int band = 0;
  if (data.starts_with('"')) {
    data.remove_prefix(1);
    number();
    skip(';');
    number();
    skip(';');
    image.width = number();
    skip(';');
    image.height = number();
    image.pixels.assign(static_cast<std::size_t>(image.width * image.height), 0xFFFFFFFF);
  }
  while (!data.empty()) {
    const char c = data.front();
    if (c == '#') {
      data.remove_prefix(1);
      colour = number() & 0xFF;
      if (!data.empty() && data.front() == ';') {
        data.remove_prefix(1);
        const int model = number();
        std::array<int, 3> values{};
        for (int& value : values) {
          skip(';');
          value = number();
        }
        if (model != 2) return std::nullopt;
        std::uint32_t rgb = 0;
        for (const int value : values) {
          rgb = rgb << 8 | static_cast<std::uint32_t>((value * 255 + 50) / 100);
        }
        registers[static_cast<std::size_t>(colour)] = nearestPcColour(rgb);
      }
      continue;
    }
    int repeat = 1;
    if (c == '!') {
      data.remove_prefix(1);
      repeat = number();
      if (data.empty()) break;
    } else if (c == '$') {
      data.remove_prefix(1);
      x = 0;
      continue;
    } else if (c == '-') {
      data.remove_prefix(1);
      x = 0;
      ++band;
      continue;
    }
    const char sixel = data.front();
    data.remove_prefix(1);
    if (sixel < '?' || sixel > '~') return std::nullopt;
    for (int i = 0; i < repeat; ++i, ++x) {
      for (int bit = 0; bit < 6; ++bit) {
        const int y = band * 6 + bit;
        if (((sixel - '?') >> bit & 1) == 0 || x >= image.width || y >= image.height) continue;
        image.pixels[static_cast<std::size_t>(y * image.width + x)] =
            registers[static_cast<std::size_t>(colour)];
      }
    }
  }
  return image;
}

std::string fromBase64(std::string_view text) {
  const auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string bytes;
  std::uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    const int v = value(c);
    if (v < 0) continue;
    group = group << 6 | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>(group >> bits & 0xFF);
    }
  }
  return bytes;
}

struct KittyImage {
  std::string png;
  int columns = 0;
  int rows = 0;
};

// The kitty image's pieces joined: its cells from the first piece's keys, the PNG from all.
std::optional<KittyImage> kittyImage(std::string_view bytes) {
  KittyImage image;
  bool started = false;
  for (std::size_t at; (at = bytes.find("\x1b_G")) != std::string_view::npos;) {
    const std::size_t end = bytes.find("\x1b\\", at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view command = bytes.substr(at + 3, end - at - 3);
    bytes.remove_prefix(end + 2);
    const std::size_t semicolon = command.find(';');
    const std::string keys(command.substr(0, semicolon));
    if (keys.find("a=T") != std::string::npos) {
      if (keys.find("f=100") == std::string::npos) return std::nullopt;
      started = true;
      std::sscanf(keys.c_str() + keys.find("c="), "c=%d", &image.columns);
      std::sscanf(keys.c_str() + keys.find("r="), "r=%d", &image.rows);
    }
    if (!started || semicolon == std::string_view::npos) continue;
    image.png += fromBase64(command.substr(semicolon + 1));
    if (keys.find("m=0") != std::string::npos) return image;
  }
  return std::nullopt;
}

std::optional<Image> decodePng(const std::string& png) {
  png_image reader{};
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&reader, png.data(), png.size())) return std::nullopt;
  reader.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(reader));
  if (!png_image_finish_read(&reader, nullptr, rgb.data(), 0, nullptr)) return std::nullopt;
  Image image{static_cast<int>(reader.width), static_cast<int>(reader.height), {}};
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    image.pixels.push_back(static_cast<std::uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
  }
  png_image_free(&reader);
  return image;
}

// The build's picture in RGB, scaled to the size as the program scales it (its own tests tell
// how).
Image builtPictureScaled(int width, int height) {
  const Picture picture = built::mapPicture();
  const std::vector<std::uint8_t> colours =
      scaleColours(pictureColours(picture), picture.width, picture.height, width, height,
                   picture.cellWidth, picture.cellHeight);
  Image image{width, height, {}};
  for (const std::uint8_t colour : colours) image.pixels.push_back(kPcPalette[colour]);
  return image;
}

::testing::AssertionResult sameImage(const Image& shown, const Image& expected) {
  if (shown.width != expected.width || shown.height != expected.height) {
    return ::testing::AssertionFailure() << shown.width << "x" << shown.height << " against "
                                         << expected.width << "x" << expected.height;
  }
  std::size_t wrong = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
    if (shown.pixels[i] != expected.pixels[i] && wrong++ == 0) first = i;
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ, the first at x "
                                       << first % static_cast<std::size_t>(shown.width) << " y "
                                       << first / static_cast<std::size_t>(shown.width);
}

TEST(MapPictures, EachTerminalGetsWhatItCanShowAndSilenceCostsAtMostTheBound) {
  using Shows = Terminal::Shows;
  const Terminal terminals[] = {
      {"a sixel terminal (xterm as a VT340)", "\x1bP>|XTerm(379)\x1b\\",
       "\x1b[?63;1;2;4;6;9;15;22c", "\x1b[4;400;640t", "", 0, 0, Shows::kSixel},
      {"kitty", "\x1bP>|kitty(0.26.5)\x1b\\", "\x1b[?62;c", "", "\x1b_Gi=31;OK\x1b\\", 800, 500,
       Shows::kKitty},
      {"a terminal without pictures", "", "\x1b[?65;1;9c", "", "", 0, 0, Shows::kCells},
      {"tmux", "\x1bP>|tmux 3.3a\x1b\\", "\x1b[?1;2c", "", "", 0, 0, Shows::kCells},
      {"a terminal that says nothing", "", "", "", "", 0, 0, Shows::kCells},
      // A person's word goes before the terminal's: then nothing is asked.
      {"a sixel terminal with VELTRANE_PICTURES=0", "", "\x1b[?63;1;2;4;6;9;15;22c",
       "\x1b[4;400;640t", "", 0, 0, Shows::kCells, "VELTRANE_PICTURES=0", false},
      {"a sixel terminal with NO_COLOR", "", "\x1b[?63;1;2;4;6;9;15;22c", "\x1b[4;400;640t", "", 0,
       0, Shows::kCells, "NO_COLOR=1", false},
  };
  for (const Terminal& terminal : terminals) {
    SCOPED_TRACE(terminal.name);
    AnsweringTerminal session(terminal, VELGEO);
    if (!terminal.asked) {
      ASSERT_TRUE(session.readUntil([&] {
        return session.output().find("return to the menu") != std::string::npos;
      })) << session.output();
      session.readFor(kAnswerBound + kSlack);
      EXPECT_FALSE(session.askedAt().has_value());
      EXPECT_EQ(session.output().find("\x1b[>0q"), std::string::npos);
      session.type("\r");
      ASSERT_EQ(session.waitForExit(), 0) << session.output();
      continue;
    }
    ASSERT_TRUE(session.readUntil([&] { return session.askedAt().has_value(); }))
        << session.output();
    // The cells come first, before any question.
    const std::size_t asked = session.output().find("\x1b[c");
    EXPECT_NE(session.output().find("Population: 3.3 million"), std::string::npos);
    EXPECT_LT(session.output().find("Population: 3.3 million"), asked);

    if (terminal.shows == Shows::kCells) {
      // A key typed at once is read once the bound has passed, whatever the terminal said.
      session.type("\r");
      const std::optional<int> status = session.waitForExit();
      const auto took = Clock::now() - *session.askedAt();
      ASSERT_EQ(status, 0) << session.output();
      EXPECT_LT(took, kAnswerBound + kSlack);
      EXPECT_EQ(session.output().find("\x1bP", asked), std::string::npos) << "a sixel picture";
      EXPECT_EQ(session.output().find("\x1b_G", asked), std::string::npos) << "a kitty command";
      continue;
    }

    const bool sixel = terminal.shows == Shows::kSixel;
    ASSERT_TRUE(session.readUntil([&] {
      return sixel ? decodeSixel(session.output().substr(asked)).has_value()
                   : kittyImage(session.output().substr(asked)).has_value();
    })) << session.output().substr(asked, 400);
    const std::string sent = session.output().substr(asked);
    if (sixel) {
      const std::optional<Image> image = decodeSixel(sent);
      // Cells of 8x16 from CSI 14 t: the rows above the last, the picture's shape kept.
      EXPECT_LE(image->height, 24 * 16);
      EXPECT_GT(image->height, 24 * 16 - 6);
      EXPECT_EQ(image->width * 3, image->height * 4);
      EXPECT_TRUE(sameImage(*image, builtPictureScaled(image->width, image->height)));
      EXPECT_EQ(sent.find("\x1b_G"), std::string::npos);
      // A larger window of the same cells: the cells and the same picture again, over them.
      const std::size_t before = session.output().size();
      session.resize(30, 100);
      ASSERT_TRUE(session.readUntil([&] {
        return decodeSixel(std::string_view(session.output()).substr(before)).has_value();
      }));
      const std::optional<Image> again =
          decodeSixel(std::string_view(session.output()).substr(before));
      EXPECT_EQ(again->width, image->width);
      EXPECT_EQ(again->height, image->height);
    } else {
      const std::optional<KittyImage> image = kittyImage(sent);
      // Cells of 10x20 from the window's pixels: all 25 rows, and the columns of its shape.
      EXPECT_EQ(image->rows, 25);
      EXPECT_EQ(image->columns, 67);
      const std::optional<Image> decoded = decodePng(image->png);
      ASSERT_TRUE(decoded.has_value());
      EXPECT_TRUE(sameImage(*decoded, builtPictureScaled(640, 480)));
      EXPECT_EQ(sent.find("\x1bP"), std::string::npos);
    }
    session.type("\r");
    ASSERT_EQ(session.waitForExit(), 0) << session.output().substr(session.output().size() - 200);
    // The picture goes with the screen: the sixel one cleared with it, the kitty one deleted.
    const std::size_t after =
        session.output().find("\x1b\\", asked + sent.find(sixel ? "\x1bP" : "\x1b_G"));
    if (sixel) {
      EXPECT_NE(session.output().find("\x1b[2J", after), std::string::npos);
    } else {
      EXPECT_NE(session.output().find("\x1b_Ga=d", after), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace veltrane
