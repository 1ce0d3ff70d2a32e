// Files for tests: a directory of their own, and whole files read and written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace veltrane::test_support {

// A directory of its own under the temporary directory, removed with everything in it at the
// end. Throws std::runtime_error when none can be made.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of a file in it.
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The whole file, byte for byte; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view text, bool executable = false);

}  // namespace veltrane::test_support
