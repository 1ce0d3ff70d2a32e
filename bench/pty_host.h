// A pseudo-terminal that this process's own standard input and output are put on for a while,
// so that the real terminal can be measured in-process: what it sends is read off the master
// side and counted.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

namespace veltrane::bench {

class PtyHost {
 public:
  // Opens a pseudo-terminal of that size, sets TERM and a UTF-8 locale, and puts standard
  // input and output on it. Throws std::runtime_error when any step fails, with everything
  // as it was.
  explicit PtyHost(int rows = 25, int columns = 80, const char* term = "xterm-256color");
  // Puts standard input, standard output, TERM and the locale back.
  ~PtyHost();
  PtyHost(const PtyHost&) = delete;
  PtyHost& operator=(const PtyHost&) = delete;

  // Bytes as the terminal sends them for typed keys.
  void type(std::string_view bytes) const;
  // Bytes the program has written to the terminal so far (as far as they have been read).
  std::size_t received() const { return received_.load(); }
  // Gives the terminal back and waits until everything written to it has been read; received
  // is final afterwards.
  void finish();

 private:
  void drain();

  int master_ = -1;
  int savedInput_ = -1;
  int savedOutput_ = -1;
  std::string savedTerm_;
  bool hadTerm_ = false;
  std::string savedLocale_;
  std::atomic<std::size_t> received_{0};
  std::thread reader_;
  bool finished_ = false;
};

}  // namespace veltrane::bench
