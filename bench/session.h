// One scripted session of the program on the real terminal, on a pseudo-terminal of this
// process: what it sent, and the bound for the frames it showed.
#pragma once

#include <cstddef>
#include <string_view>

namespace veltrane::bench {

// The session the traffic is measured on: the menu, a whole points test (two introduction
// pages, qualification 3, 7 years, age 2, funds y with 2 further blocks, sponsor 2, job offer
// y), the results left with Enter, the menu again, Enter and y to quit.
inline constexpr std::string_view kSessionKeys = "1\r\r37\r2y2\r2y\r\ry";

struct SessionTraffic {
  std::size_t programBytes = 0;  // everything the program wrote to the terminal
  std::size_t boundBytes = 0;    // the bound for the frames and the rows left at exit
  std::size_t frames = 0;
  std::size_t keysLeft = 0;  // keys of the script the session did not read
  int status = -1;           // what the menu returned
  double ratio() const {
    return boundBytes == 0 ? 0
                           : static_cast<double>(programBytes) / static_cast<double>(boundBytes);
  }
};

// Runs the program from its opening sparkle to the rows it leaves at exit, as the program's
// entry does, on the real terminal (TERM=xterm-256color, a UTF-8 locale), typing the keys one
// at a time. Throws std::runtime_error when the terminal cannot be opened.
SessionTraffic measureSessionTraffic(std::string_view keys = kSessionKeys);

}  // namespace veltrane::bench
