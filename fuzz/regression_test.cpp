// Replays every input kept from fuzzing (the seeds and the inputs that once broke a rule)
// through the same checks the fuzzers run, without libFuzzer.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"

namespace veltrane::fuzz {
namespace {

namespace fs = std::filesystem;

using Check = Finding (*)(std::span<const std::uint8_t>);

std::vector<std::uint8_t> readBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void replay(const fs::path& directory, Check check) {
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
    SCOPED_TRACE(entry.path().string());
    const std::vector<std::uint8_t> input = readBytes(entry.path());
    EXPECT_EQ(check(input), std::nullopt);
  }
}

// The seeds of a fuzzer must be there (a wrong path would pass unseen); its findings are
// there once it has found something.
void replayTarget(const std::string& name, Check check) {
  const fs::path fixtures = VELTRANE_FUZZ_FIXTURES;
  ASSERT_TRUE(fs::is_directory(fixtures / "seeds" / name)) << fixtures / "seeds" / name;
  replay(fixtures / "seeds" / name, check);
  if (fs::is_directory(fixtures / "regressions" / name)) {
    replay(fixtures / "regressions" / name, check);
  }
}

TEST(FuzzRegressions, KeyDecoderInputsKeepEveryKey) {
  replayTarget("key_decoder", checkKeyDecoder);
}

TEST(FuzzRegressions, NumberInputsLeaveScreenAndTargetSound) {
  replayTarget("number_input", checkNumberInput);
}

TEST(FuzzRegressions, ProgramRunsKeepEveryBackgroundBlack) {
  replayTarget("program", checkProgramRun);
}

}  // namespace
}  // namespace veltrane::fuzz
